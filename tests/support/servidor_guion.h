#pragma once

// An in-process HTTP/1.1 server on 127.0.0.1 that answers each request from a script, for the
// fault cases a real server will not produce on demand: pauses before the head or in mid-body
// that the test releases itself (so stall tests move a RelojPrueba instead of waiting), early
// close, connection reset, wrong statuses, slow trickles. It records every request.
//
//     ServidorGuion servidor;
//     servidor.responder(Guion::completo(200, "hola"));
//     servidor.responder(Guion().cabecera(206, 10).enviar("abc").retener().enviar("defghij"));
//     ... start the client, then:
//     ASSERT_TRUE(servidor.esperarRetenida());
//     reloj.avanzar(31s);
//     servidor.soltar();
//
// It runs on the test's own event loop: the client and the server interleave as the loop runs
// (QCoro::waitFor, esperarHasta).

#include "esperas.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;

using Cabeceras = QList<std::pair<QByteArray, QByteArray>>;

/// The steps of one answer, run in order on the request's connection. A script that does not end
/// with cerrar() or abortar() closes the connection cleanly after its last step.
class Guion {
public:
    /// A whole answer: status line, Content-Length of the body, the extra headers, the body.
    static Guion completo(int estado, QByteArray cuerpo = {}, Cabeceras extra = {});

    /// Sends the status line and headers; Content-Length is largo (it may differ from what the
    /// script then sends).
    Guion& cabecera(int estado, qint64 largo, Cabeceras extra = {});
    /// Sends raw bytes.
    Guion& enviar(QByteArray bytes);
    /// Sends bytes in pieces of trozo bytes with a real pause between pieces.
    Guion& goteo(const QByteArray& bytes, qsizetype trozo, std::chrono::milliseconds pausa);
    /// Stops until the test calls ServidorGuion::soltar().
    Guion& retener();
    /// Stops for a real (short) time.
    Guion& pausa(std::chrono::milliseconds tiempo);
    /// Closes the connection cleanly once everything sent has been written.
    Guion& cerrar();
    /// Resets the connection at once (TCP RST).
    Guion& abortar();

    struct Paso {
        enum class Tipo { enviar, retener, pausa, cerrar, abortar } tipo;
        QByteArray bytes;
        std::chrono::milliseconds tiempo{0};
    };

    const std::vector<Paso>& pasos() const { return pasos_; }

private:
    std::vector<Paso> pasos_;
};

/// One request as the server read it.
struct PeticionRecibida {
    QByteArray metodo;
    /// The request target exactly as sent, e.g. "/a%20b/c.pck".
    QByteArray ruta;
    Cabeceras cabeceras;

    /// The value of a header (name compared without case); empty when absent.
    QByteArray cabecera(QByteArrayView nombre) const;
    bool tiene(QByteArrayView nombre) const;
};

class ServidorGuion : public QObject {
public:
    ServidorGuion();
    ~ServidorGuion() override;

    /// http://127.0.0.1:<port>/
    QUrl url() const;
    QUrl url(const QString& ruta) const;

    /// Queues the answer to the next request without one.
    void responder(Guion guion);
    /// Queues the answer to the next request for this target (as sent, e.g. "/a.bin"), ahead
    /// of the common queue: transfers that run side by side arrive in no fixed order.
    void responderA(const QByteArray& ruta, Guion guion);
    /// The answer to every request once the queue is empty (by default a 500 "sin guion").
    void responderSiempre(Guion guion);

    /// Every request received, in order of arrival.
    const QList<PeticionRecibida>& peticiones() const { return peticiones_; }
    /// The target of every request received, in order of arrival.
    QList<QByteArray> rutas() const;

    /// Connections stopped at a retener() step now.
    int retenidas() const;
    /// Runs the event loop until some connection is held (true) or the limit passes (false).
    bool esperarRetenida(std::chrono::milliseconds limite = std::chrono::seconds(5));
    /// Lets every held connection go on with its script.
    void soltar();
    /// Runs the event loop until every connection has ended on both sides (true) or the limit
    /// passes (false): whatever the scripts still had to send has been sent.
    bool esperarCerradas(std::chrono::milliseconds limite = std::chrono::seconds(5));

private:
    struct Conexion;

    void aceptar();
    void leer(Conexion& conexion);
    void seguir(Conexion& conexion);
    void olvidar(QTcpSocket* socket);

    QTcpServer servidor_;
    QList<Guion> cola_;
    QHash<QByteArray, QList<Guion>> porRuta_;
    Guion siempre_;
    QList<PeticionRecibida> peticiones_;
    std::vector<std::unique_ptr<Conexion>> conexiones_;
};
