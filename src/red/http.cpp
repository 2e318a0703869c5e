#include "red/http.h"

#include "base/error.h"
#include "red/cliente_curl.h"
#include "red/lectura_completa.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QNetworkProxyFactory>
#include <QNetworkReply>

ErrorRespuesta::ErrorRespuesta(int estado)
    : ErrorLauncher(QStringLiteral("el servidor respondió %1").arg(estado)), estado_(estado) {}

Respuesta& Respuesta::operator=(Respuesta&& otra) noexcept {
    if (this != &otra) {
        if (respuesta_)
            respuesta_->deleteLater();
        respuesta_ = otra.respuesta_;
        otra.respuesta_.clear();
    }
    return *this;
}

void Respuesta::borrarYa() {
    delete respuesta_.data();
    respuesta_.clear();
}

Respuesta::~Respuesta() {
    if (respuesta_)
        respuesta_->deleteLater();
}

ServicioHttp::ServicioHttp(Reloj& reloj)
    : reloj_(&reloj), gestor_(std::make_unique<QNetworkAccessManager>()),
      curl_(std::make_unique<ClienteCurl>(reloj)) {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // The manager has no disk cache and keeps cookies in memory only unless told otherwise;
    // say so here, so that nothing is ever stored between runs.
    gestor_->setCache(nullptr);
}

namespace {

Reloj& relojReal() {
    static RelojReal reloj;
    return reloj;
}

} // namespace

ServicioHttp::ServicioHttp() : ServicioHttp(relojReal()) {}

namespace {

// Each request carries the name of the proxy it was sent through, for its failure's message.
constexpr auto atributoProxy = QNetworkRequest::Attribute(QNetworkRequest::User + 1);

QString textoFalloProxy(const QString& proxy, const QNetworkReply& respuesta) {
    if (respuesta.error() == QNetworkReply::ProxyAuthenticationRequiredError)
        return QStringLiteral("El proxy %1 pide un usuario y una contraseña válidos.").arg(proxy);
    // Qt's text names the server here, whose name was never looked up.
    if (respuesta.error() == QNetworkReply::HostNotFoundError ||
        respuesta.error() == QNetworkReply::ProxyNotFoundError)
        return QStringLiteral("No se pudo usar el proxy %1: no se encuentra ese nombre.")
            .arg(proxy);
    return QStringLiteral("No se pudo usar el proxy %1: %2").arg(proxy, respuesta.errorString());
}

// Through a proxy the launcher connects to the proxy alone and never looks the server's name up:
// a refused connection or a name not found are the proxy's.
bool esFalloDeProxy(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        return false;
    }
}

} // namespace

void ServicioHttp::usarProxy(const QString& ajuste) {
    proxy_ = proxyDeAjuste(ajuste);
    ultimoProxy_.reset();
    gestor_->setProxy(proxy_.value_or(QNetworkProxy(QNetworkProxy::DefaultProxy)));
}

const ServicioHttp::ProxyDeServidor& ServicioHttp::proxyDe(const QUrl& url) const {
    if (ultimoProxy_ && ultimoProxy_->puerto == url.port() && ultimoProxy_->host == url.host() &&
        ultimoProxy_->esquema == url.scheme())
        return *ultimoProxy_;
    std::optional<QNetworkProxy> proxy = proxyPara(url, proxy_);
    QString nombre = proxy ? nombreProxy(*proxy) : QString();
    return ultimoProxy_.emplace(
        ProxyDeServidor{url.scheme(), url.host(), url.port(), std::move(proxy), std::move(nombre)});
}

QString ServicioHttp::nombreProxyPara(const QUrl& url) const {
    return proxyDe(url).nombre;
}

ServicioHttp::~ServicioHttp() = default;

QNetworkRequest ServicioHttp::peticion(const QUrl& url, Milisegundos plazo, Agente agente) const {
    QNetworkRequest peticion(url);
    peticion.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          QNetworkRequest::AlwaysNetwork);
    peticion.setTransferTimeout(int(plazo.count()));
    if (agente == Agente::launcher)
        peticion.setHeader(QNetworkRequest::UserAgentHeader,
                           QByteArrayLiteral("VELMORA-Launcher-Mac"));
    // Nothing is asked for compressed. A byte range counts the bytes of the representation sent,
    // so a resumed file must never arrive compressed; and Qt decodes a whole arriving chunk at
    // once, so a small compressed body could expand far past a one-shot body's cap before it
    // could be counted. Qt decodes only what it asked for itself: a body compressed anyway
    // arrives as it was sent.
    peticion.setRawHeader("Accept-Encoding", "identity");
    if (const QString proxy = nombreProxyPara(url); !proxy.isEmpty())
        peticion.setAttribute(atributoProxy, proxy);
    return peticion;
}

QCoro::Task<RespuestaHttp> ServicioHttp::traer(QNetworkRequest peticion, LimiteCuerpo limite) {
    LecturaCompleta lectura(abrir(peticion), limite.bytes, *reloj_);
    if (lectura.fin() == LecturaCompleta::Fin::enCurso)
        co_await qCoro(&lectura, &LecturaCompleta::terminada);
    if (lectura.fin() == LecturaCompleta::Fin::demasiadoGrande) {
        // A large error page says what the server meant all the same; its body is never used.
        const int estado = lectura.estadoHttp();
        if (estado != 0 && (estado < 200 || estado > 299))
            co_return RespuestaHttp{true, estado, {}, {}};
        throw ErrorCuerpoGrande(limite.demasiadoGrande);
    }
    if (lectura.fin() == LecturaCompleta::Fin::parada)
        throw ErrorPlataforma(textoTiempoAgotado());

    const QNetworkReply& respuesta = lectura.respuesta();
    // Qt's reply for a local file claims the status 200 once it has been read.
    const QString esquema = respuesta.url().scheme();
    const bool esHttp = esquema == u"http" || esquema == u"https";
    if (esHttp && tieneEstadoHttp(respuesta)) {
        // After a connection lost in mid-body Qt may repeat the request by itself and then end
        // the reply without any error, holding only part of the body. The announced length
        // tells: nothing is asked for compressed, so it counts the bytes that arrive.
        const QVariant anunciado = respuesta.header(QNetworkRequest::ContentLengthHeader);
        if (anunciado.isValid() && lectura.cuerpo().size() < anunciado.toLongLong())
            throw ErrorPlataforma(QCoreApplication::translate("QHttp", "Connection closed"));
        co_return RespuestaHttp{
            true, respuesta.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            lectura.cuerpo(), respuesta.rawHeaderPairs()};
    }
    if (respuesta.error() != QNetworkReply::NoError)
        throw errorDe(respuesta);
    co_return RespuestaHttp{false, 0, lectura.cuerpo(), {}};
}

Respuesta ServicioHttp::abrir(const QNetworkRequest& peticion) {
    const QString esquema = peticion.url().scheme();
    if (transferencias == ClienteTransferencias::curl &&
        (esquema == u"http" || esquema == u"https"))
        return Respuesta(curl_->abrir(peticion, proxyDe(peticion.url()).proxy));
    return Respuesta(gestor_->get(peticion));
}

ErrorPlataforma ServicioHttp::errorDe(const QNetworkReply& respuesta) {
    // The idle time-out aborts the reply, and Qt then reports a cancellation.
    if (respuesta.error() == QNetworkReply::OperationCanceledError)
        return ErrorPlataforma(textoTiempoAgotado());
    // Qt's text of a proxy failure names neither the proxy nor whose fault it is; the player
    // would look for the fault at the patch server.
    const QString proxy = respuesta.request().attribute(atributoProxy).toString();
    if (!proxy.isEmpty() && esFalloDeProxy(respuesta.error()))
        return ErrorPlataforma(textoFalloProxy(proxy, respuesta));
    return ErrorPlataforma(respuesta.errorString());
}

void ServicioHttp::cortar(Respuesta& respuesta) {
    // Not abort(): for a 4xx or 5xx answer Qt has often queued the answer's error already, and
    // once abort() has set "cancelled" that second error makes Qt warn "this method must only be
    // called once". Deleting the reply ends its request and drops what was queued for it.
    respuesta = Respuesta();
}

QString ServicioHttp::textoTiempoAgotado() {
    return QCoreApplication::translate("QNativeSocketEngine", "Network operation timed out");
}

bool ServicioHttp::tieneEstadoHttp(const QNetworkReply& respuesta) {
    if (!respuesta.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    // Qt turns 4xx and 5xx statuses into these errors; a complete answer came all the same.
    // Any other error (a reset, a close in mid-body) is a failed transfer, and so is a 407: it
    // is the proxy's answer, not the server's.
    switch (respuesta.error()) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}
