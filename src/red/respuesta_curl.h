#pragma once

#include "base/reloj.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <curl/curl.h>
#include <memory>
#include <optional>

class ClienteCurl;

/// One GET run by libcurl behind the reading interface of Qt's own replies, so that a reader
/// of a QNetworkReply reads it unchanged: the final answer's status and headers (redirects are
/// followed, never to a less safe scheme), the body through read() as it arrives, held to the
/// read buffer's size by pausing the transfer (the socket is then not read), and readyRead,
/// metaDataChanged, errorOccurred and finished. Failures carry Qt's error codes and texts. As
/// with Qt's replies, an answer of 400 or more ends with the error its status maps to, and a
/// body that ends short of its announced length with RemoteHostClosedError. The
/// request's transferTimeout() is an idle time-out on the client's time source. Made by
/// ClienteCurl, which signals nothing while libcurl is running.
class RespuestaCurl : public QNetworkReply {
    Q_OBJECT

public:
    ~RespuestaCurl() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char* datos, qint64 maximo) override;

private:
    friend class ClienteCurl;

    RespuestaCurl(ClienteCurl& cliente, const QNetworkRequest& peticion,
                  const std::optional<QNetworkProxy>& proxy);

    /// What every transfer shares, set once on each new handle of the client.
    static void prepararManejador(CURL* curl, ClienteCurl& cliente);
    /// A kept handle points no longer at what its finished transfer owned.
    static void soltarDeManejador(CURL* curl);
    /// Sets up its handle once libcurl is loaded; ClienteCurl then adds it to the transfers.
    void empezar();
    /// Ends it with motivo when libcurl could not be loaded.
    void noEmpezar(const QString& motivo);
    static size_t alRecibirCabecera(char* datos, size_t, size_t largo, void* respuesta);
    static size_t alRecibirCuerpo(char* datos, size_t, size_t largo, void* respuesta);
    void leerLineaCabecera(QByteArrayView linea);
    void publicarCabecera();
    /// libcurl has finished the transfer with this result and let go of it.
    void concluir(CURLcode resultado);
    void vigilar();
    /// Emits what happened since it last ran: the answer's head, new bytes, the end.
    void avisar();
    qint64 pendientes() const { return cuerpo_.size() - leidos_; }

    ClienteCurl& cliente_;
    const std::optional<QNetworkProxy> proxy_;
    CURL* curl_ = nullptr;
    curl_slist* cabecerasPedidas_ = nullptr;
    char textoError_[CURL_ERROR_SIZE] = {};

    // The head being read; it becomes the reply's once it is the final answer's.
    int estado_ = 0;
    QByteArray razon_;
    QList<RawHeaderPair> cabeceras_;
    bool cabeceraPublicada_ = false;
    bool cabeceraAvisada_ = false;

    QByteArray cuerpo_;
    qsizetype leidos_ = 0;
    qint64 limiteBuffer_ = 0;
    bool datosNuevos_ = false;
    bool enPausa_ = false;

    bool enCurso_ = true;
    bool finAvisado_ = false;
    bool avisoPendiente_ = false;

    Milisegundos plazo_;
    Milisegundos ultimaActividad_;
    std::unique_ptr<Latido> vigia_;
};
