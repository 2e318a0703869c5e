#include "update/http.h"

#include "update/error.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QNetworkProxyFactory>
#include <QNetworkReply>

Respuesta& Respuesta::operator=(Respuesta&& otra) noexcept {
    if (this != &otra) {
        if (respuesta_)
            respuesta_->deleteLater();
        respuesta_ = otra.respuesta_;
        otra.respuesta_.clear();
    }
    return *this;
}

Respuesta::~Respuesta() {
    if (respuesta_)
        respuesta_->deleteLater();
}

ServicioHttp::ServicioHttp() : gestor_(std::make_unique<QNetworkAccessManager>()) {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // The manager has no disk cache and keeps cookies in memory only unless told otherwise;
    // say so here, so that nothing is ever stored between runs.
    gestor_->setCache(nullptr);
}

ServicioHttp::~ServicioHttp() = default;

QNetworkRequest ServicioHttp::peticion(const QUrl& url, Milisegundos plazo, Agente agente) const {
    QNetworkRequest peticion(url);
    peticion.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                          QNetworkRequest::AlwaysNetwork);
    peticion.setTransferTimeout(int(plazo.count()));
    if (agente == Agente::launcher) {
        peticion.setHeader(QNetworkRequest::UserAgentHeader,
                           QByteArrayLiteral("VELMORA-Launcher-Mac"));
    } else {
        // A byte range counts the bytes of the representation sent: a resumed file must never
        // arrive compressed. Qt also decodes only what it asked for itself.
        peticion.setRawHeader("Accept-Encoding", "identity");
    }
    return peticion;
}

QCoro::Task<RespuestaHttp> ServicioHttp::traer(QNetworkRequest peticion) {
    const Respuesta respuesta(gestor_->get(peticion));
    // QCoro's own reply awaiter never resumes for a reply that finished before the co_await
    // (a local file that cannot be opened fails at once).
    if (!respuesta->isFinished())
        co_await qCoro(respuesta.get(), &QNetworkReply::finished);
    if (tieneEstadoHttp(*respuesta)) {
        const QByteArray cuerpo = respuesta->readAll();
        // After a connection lost in mid-body Qt may repeat the request by itself and then end
        // the reply without any error, holding only part of the body. The announced length
        // (absent when Qt decoded a compressed body) tells.
        const QVariant anunciado = respuesta->header(QNetworkRequest::ContentLengthHeader);
        if (anunciado.isValid() && cuerpo.size() < anunciado.toLongLong())
            throw ErrorPlataforma(QCoreApplication::translate("QHttp", "Connection closed"));
        co_return RespuestaHttp{
            true, respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), cuerpo};
    }
    if (respuesta->error() != QNetworkReply::NoError)
        throw errorDe(*respuesta);
    co_return RespuestaHttp{false, 0, respuesta->readAll()};
}

Respuesta ServicioHttp::abrir(const QNetworkRequest& peticion) {
    return Respuesta(gestor_->get(peticion));
}

ErrorPlataforma ServicioHttp::errorDe(const QNetworkReply& respuesta) {
    // The idle time-out aborts the reply, and Qt then reports a cancellation.
    if (respuesta.error() == QNetworkReply::OperationCanceledError)
        return ErrorPlataforma(textoTiempoAgotado());
    return ErrorPlataforma(respuesta.errorString());
}

QString ServicioHttp::textoTiempoAgotado() {
    return QCoreApplication::translate("QNativeSocketEngine", "Network operation timed out");
}

bool ServicioHttp::tieneEstadoHttp(const QNetworkReply& respuesta) {
    if (!respuesta.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    // Qt turns 4xx and 5xx statuses into these errors; a complete answer came all the same.
    // Any other error (a reset, a close in mid-body) is a failed transfer.
    switch (respuesta.error()) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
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
