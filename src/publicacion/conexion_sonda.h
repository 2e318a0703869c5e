#pragma once

#include "base/reloj.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <memory>
#include <utility>

class QTcpSocket;

/// The status line and the header fields of an answer.
struct CabeceraHttp {
    int estado = 0;
    /// Field names in lower case, in the order they arrived.
    QList<std::pair<QByteArray, QByteArray>> campos;

    /// Every field of that name (lower case) joined by ", "; empty when there is none.
    QByteArray valor(QByteArrayView nombre) const;
    bool tiene(QByteArrayView nombre) const;
    /// Whether a comma-separated field holds that token (lower case), as "Connection: close".
    bool contiene(QByteArrayView nombre, QByteArrayView palabra) const;
};

/// One kept-alive HTTP/1.1 connection for many small requests: a request, the head of its answer
/// and then the body as far as the caller reads it. The release check sends tens of thousands of
/// requests of a few hundred bytes, and QNetworkAccessManager spends about eight times curl's CPU
/// on each; a plain socket spends about what curl does. It opens, and opens again, on demand:
/// when the server closed it, when an answer says "Connection: close", when the caller leaves a
/// body unread or the next request is for another server. No proxy, no cookies, no redirects
/// (the caller follows them).
class ConexionSonda {
public:
    /// plazo: no byte for this long fails a request with a time-out.
    explicit ConexionSonda(Milisegundos plazo);
    ~ConexionSonda();
    ConexionSonda(const ConexionSonda&) = delete;
    ConexionSonda& operator=(const ConexionSonda&) = delete;

    /// Sends metodo for url with the header lines in extra ("Range: bytes=0-0\r\n") and reads
    /// the answer's head. A body left unread from the request before is dropped. Throws
    /// ErrorPlataforma when the transfer fails.
    QCoro::Task<CabeceraHttp> pedir(QByteArray metodo, QUrl url, QByteArray extra = {});

    /// The next piece of the body, at most maximo bytes; empty once the body has all arrived
    /// (a HEAD answer has none). Throws ErrorPlataforma when it is cut short.
    QCoro::Task<QByteArray> leer(qint64 maximo);

    /// Closes the connection, leaving what is left of a body unread.
    void cerrar();

private:
    enum class Cuerpo { ninguno, largo, troceado, hastaCierre };

    QCoro::Task<> abrir(const QUrl& url);
    QCoro::Task<CabeceraHttp> leerCabecera(bool esHead);
    /// Waits for more bytes into entrada_. Throws ErrorPlataforma on a close or time-out.
    QCoro::Task<> llenar();
    /// Fills entrada_ until it holds separador, no further than a head may reach (else the
    /// answer is malformed); where separador starts.
    QCoro::Task<qsizetype> hasta(QByteArrayView separador);
    QCoro::Task<QByteArray> leerTrozo(qint64 maximo);
    QByteArray tomar(qint64 maximo);
    QString destinoDe(const QUrl& url) const;

    const Milisegundos plazo_;
    std::unique_ptr<QTcpSocket> socket_;
    QString destino_;
    QByteArray entrada_;
    Cuerpo cuerpo_ = Cuerpo::ninguno;
    /// Bytes left of a body of known length, or of the current chunk.
    qint64 restante_ = 0;
    bool seguir_ = true;
    bool finTroceado_ = false;
};
