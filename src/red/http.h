#pragma once

#include "base/error.h"
#include "base/reloj.h"
#include "red/proxy.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>

/// Which "User-Agent" a request carries: the launcher's own (status document, manifest) or none
/// of its own (file parts).
enum class Agente { launcher, ninguno };

class ClienteCurl;

/// Which HTTP client runs the requests of http and https URLs.
enum class ClienteTransferencias { curl, qt };

/// What a one-shot fetch delivers when the transfer itself did not fail.
struct RespuestaHttp {
    /// False for answers that do not come from HTTP, such as a local file URL.
    bool esHttp = false;
    /// The HTTP status code; 0 when esHttp is false.
    int estado = 0;
    QByteArray cuerpo;
    /// The answer's headers as they arrived (an HTTP answer only).
    QList<QNetworkReply::RawHeaderPair> cabeceras;
};

/// How much of a one-shot body is held at most, and the message of a body that passes it. An
/// answer outside 200–299 whose body passes it is still told by its status, without the body.
struct LimiteCuerpo {
    qint64 bytes = 0;
    QString demasiadoGrande;
};

/// A one-shot body past its cap, with the cap's message. It is no network failure: asking again
/// brings the same body, so no caller retries it.
class ErrorCuerpoGrande : public ErrorLauncher {
public:
    using ErrorLauncher::ErrorLauncher;
};

/// A server's answer outside 200–299, "el servidor respondió N"; the status stays readable for
/// callers that tell answers apart.
class ErrorRespuesta : public ErrorLauncher {
public:
    explicit ErrorRespuesta(int estado);
    int estado() const { return estado_; }

private:
    int estado_;
};

/// Owns a reply and deletes it on a later turn of the event loop: a reply must not be deleted
/// inside the handler of its own finished signal, where a co_await on it resumes. A reply that
/// its manager has already deleted (the manager went first) is left alone.
class Respuesta {
public:
    Respuesta() = default;
    explicit Respuesta(QNetworkReply* respuesta) : respuesta_(respuesta) {}
    Respuesta(Respuesta&& otra) noexcept : respuesta_(otra.respuesta_) { otra.respuesta_.clear(); }
    Respuesta& operator=(Respuesta&& otra) noexcept;
    Respuesta(const Respuesta&) = delete;
    Respuesta& operator=(const Respuesta&) = delete;
    ~Respuesta();

    /// Deletes the reply at once: only outside the handlers of its own signals.
    void borrarYa();

    QNetworkReply* get() const { return respuesta_.data(); }
    QNetworkReply* operator->() const { return respuesta_.data(); }
    QNetworkReply& operator*() const { return *respuesta_; }
    explicit operator bool() const { return !respuesta_.isNull(); }

private:
    QPointer<QNetworkReply> respuesta_;
};

/// The launcher's one HTTP client: no disk cache, no cookies kept on disk, the configured proxy
/// or else the system's. Every request is a GET that is never answered from a cache.
class ServicioHttp {
public:
    /// Idle time-outs: no byte for this long ends a transfer with a time-out error.
    struct Plazos {
        Milisegundos documentoEstado{20'000};
        Milisegundos transferencia{60'000};
    };

    /// reloj paces the one-shot fetches; without one they run on real time.
    explicit ServicioHttp(Reloj& reloj);
    ServicioHttp();
    ~ServicioHttp();

    /// Tests shorten them; the launcher keeps the defaults.
    Plazos plazos;
    /// libcurl's client takes about half the CPU of Qt's per small file; the benchmark of many
    /// small files measures both. Local file URLs always go to Qt's.
    ClienteTransferencias transferencias = ClienteTransferencias::curl;

    /// Sends every later request through the proxy of a "proxy" setting; an empty or unusable
    /// one leaves the choice to the system's settings.
    void usarProxy(const QString& ajuste);
    /// The proxy a request for url goes through, named without credentials; empty when direct.
    QString nombreProxyPara(const QUrl& url) const;

    /// A GET for url with the given idle time-out and User-Agent.
    QNetworkRequest peticion(const QUrl& url, Milisegundos plazo, Agente agente) const;

    /// Performs the request and suspends until the whole body has arrived. An HTTP answer with any
    /// status is a result. Throws ErrorCuerpoGrande with limite.demasiadoGrande as soon as the body
    /// passes limite.bytes (nothing past it is read), and ErrorPlataforma when the transfer fails,
    /// including one that brings too little for too long (RitmoMinimo), told as a time-out.
    QCoro::Task<RespuestaHttp> traer(QNetworkRequest peticion, LimiteCuerpo limite);

    /// Starts a streaming GET whose body the caller reads as it arrives, through the same proxy
    /// as every other request. The first HTTP one loads libcurl; when it cannot be loaded, each
    /// ends with that cause.
    Respuesta abrir(const QNetworkRequest& peticion);

    /// The platform's description of a failed transfer, with a time-out text where the idle
    /// time-out fired (Qt reports it as a cancellation). A proxy's failure names the proxy.
    static ErrorPlataforma errorDe(const QNetworkReply& respuesta);
    /// The text of an idle or overall time-out.
    static QString textoTiempoAgotado();
    /// Stops a reply by letting it go; its owner has disconnected from it first.
    static void cortar(Respuesta& respuesta);
    /// Whether the reply carries an HTTP answer (a status line) even though it reports an error.
    static bool tieneEstadoHttp(const QNetworkReply& respuesta);

private:
    /// The proxy of one server (scheme, host and port) and its name.
    struct ProxyDeServidor {
        QString esquema;
        QString host;
        int puerto = -1;
        std::optional<QNetworkProxy> proxy;
        QString nombre;
    };
    /// A run asks thousands of times for the same server: the system's answer is kept for the
    /// last one asked about until the setting changes.
    const ProxyDeServidor& proxyDe(const QUrl& url) const;

    Reloj* reloj_;
    std::unique_ptr<QNetworkAccessManager> gestor_;
    std::unique_ptr<ClienteCurl> curl_;
    std::optional<QNetworkProxy> proxy_;
    mutable std::optional<ProxyDeServidor> ultimoProxy_;
};
