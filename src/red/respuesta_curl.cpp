#include "red/respuesta_curl.h"

#include "red/cliente_curl.h"
#include "red/libcurl.h"
#include "red/proxy.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslError>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// What libcurl reads from a socket at once: larger reads for large files, still well below the
// allocator's threshold for mapping memory of its own for every transfer.
constexpr long bufferCurl = 64 << 10;

QString texto(const char* contexto, const char* original) {
    return QCoreApplication::translate(contexto, original);
}

struct Fallo {
    QNetworkReply::NetworkError error;
    QString texto;
};

/// The error Qt's client gives an answer with this status; none below 400.
QNetworkReply::NetworkError errorDeEstado(int estado) {
    switch (estado) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (estado > 500)
            return QNetworkReply::UnknownServerError;
        if (estado >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

/// A failed connection, told by the system's error as Qt's sockets tell it.
Fallo falloDeConexion(long numero, bool porTunel, const QString& deCurl) {
    // Qt's client speaks to a proxy of plain requests over a plain socket, whose errors it
    // tells as such; only the tunnel of an https request has errors of its own.
    if (porTunel)
        return numero == ETIMEDOUT
                   ? Fallo{QNetworkReply::ProxyTimeoutError,
                           texto("QHttpSocketEngine", "Proxy server connection timed out")}
                   : Fallo{QNetworkReply::ProxyConnectionRefusedError,
                           texto("QHttpSocketEngine", "Proxy connection refused")};
    switch (numero) {
    case ECONNREFUSED:
        return {QNetworkReply::ConnectionRefusedError,
                texto("QAbstractSocket", "Connection refused")};
    case ETIMEDOUT:
        return {QNetworkReply::TimeoutError, texto("QAbstractSocket", "Connection timed out")};
    case ENETUNREACH:
        return {QNetworkReply::UnknownNetworkError,
                texto("QAbstractSocket", "Network unreachable")};
    case EHOSTUNREACH:
        return {QNetworkReply::UnknownNetworkError,
                texto("QNativeSocketEngine", "Host unreachable")};
    default:
        return {QNetworkReply::UnknownNetworkError, deCurl};
    }
}

/// Why OpenSSL refused the server's certificate, as Qt's sockets name it (they ask OpenSSL
/// too); nothing for a handshake that failed otherwise.
std::optional<QSslError::SslError> motivoDeVerificacion(CURLcode resultado, long verificacion) {
    switch (verificacion) {
    case X509_V_OK:
        // libcurl checks the name itself, after OpenSSL has accepted the chain.
        if (resultado == CURLE_PEER_FAILED_VERIFICATION)
            return QSslError::HostNameMismatch;
        return std::nullopt;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        return QSslError::UnableToGetIssuerCertificate;
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        return QSslError::UnableToDecryptCertificateSignature;
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return QSslError::UnableToDecodeIssuerPublicKey;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return QSslError::CertificateSignatureFailed;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QSslError::CertificateNotYetValid;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QSslError::CertificateExpired;
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        return QSslError::InvalidNotBeforeField;
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return QSslError::InvalidNotAfterField;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return QSslError::SelfSignedCertificate;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QSslError::SelfSignedCertificateInChain;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        return QSslError::UnableToGetLocalIssuerCertificate;
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QSslError::UnableToVerifyFirstCertificate;
    case X509_V_ERR_CERT_REVOKED:
        return QSslError::CertificateRevoked;
    case X509_V_ERR_INVALID_CA:
        return QSslError::InvalidCaCertificate;
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return QSslError::PathLengthExceeded;
    case X509_V_ERR_INVALID_PURPOSE:
        return QSslError::InvalidPurpose;
    case X509_V_ERR_CERT_UNTRUSTED:
        return QSslError::CertificateUntrusted;
    case X509_V_ERR_CERT_REJECTED:
        return QSslError::CertificateRejected;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QSslError::HostNameMismatch;
    default:
        return QSslError::UnspecifiedError;
    }
}

/// The error of a transfer that libcurl ended with resultado, with Qt's text for it where Qt's
/// client has one, so that the player reads the same words whichever client ran it.
Fallo falloDe(CURLcode resultado, CURL* curl, bool porProxy, const QUrl& url,
              const QString& deCurl) {
    long conexion = 0;
    libcurl().easyGetinfo(curl, CURLINFO_HTTP_CONNECTCODE, &conexion);
    if (porProxy && conexion == 407)
        return {QNetworkReply::ProxyAuthenticationRequiredError,
                texto("QHttp", "Proxy requires authentication")};
    switch (resultado) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return {QNetworkReply::HostNotFoundError,
                texto("QHttp", "Host %1 not found").arg(url.host())};
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {QNetworkReply::ProxyNotFoundError,
                texto("QHttpSocketEngine", "Proxy server not found")};
    case CURLE_COULDNT_CONNECT: {
        long numero = 0;
        libcurl().easyGetinfo(curl, CURLINFO_OS_ERRNO, &numero);
        return falloDeConexion(numero, porProxy && url.scheme() == u"https", deCurl);
    }
    case CURLE_OPERATION_TIMEDOUT:
        return {QNetworkReply::TimeoutError,
                texto("QNativeSocketEngine", "Network operation timed out")};
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return {QNetworkReply::RemoteHostClosedError, texto("QHttp", "Connection closed")};
    case CURLE_TOO_MANY_REDIRECTS:
        return {QNetworkReply::TooManyRedirectsError, texto("QHttp", "Too many redirects")};
    case CURLE_UNSUPPORTED_PROTOCOL: {
        long redirecciones = 0;
        libcurl().easyGetinfo(curl, CURLINFO_REDIRECT_COUNT, &redirecciones);
        if (redirecciones > 0)
            return {QNetworkReply::InsecureRedirectError, texto("QHttp", "Insecure redirect")};
        return {QNetworkReply::ProtocolUnknownError, deCurl};
    }
    case CURLE_PROXY:
        return {QNetworkReply::UnknownProxyError,
                texto("QHttpSocketEngine", "Error communicating with HTTP proxy")};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: {
        long verificacion = X509_V_OK;
        libcurl().easyGetinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verificacion);
        const std::optional<QSslError::SslError> motivo =
            motivoDeVerificacion(resultado, verificacion);
        return {QNetworkReply::SslHandshakeFailedError,
                motivo ? texto("QHttp", "SSL handshake failed") + QStringLiteral(": ") +
                             QSslError(*motivo).errorString()
                       : texto("QSslSocket", "Error during SSL handshake: %1").arg(deCurl)};
    }
    default:
        return {QNetworkReply::UnknownNetworkError, deCurl};
    }
}

/// How libcurl names the proxy: the scheme tells it how to speak to it.
QByteArray direccionProxy(const QNetworkProxy& proxy) {
    QUrl url = urlDeProxy(proxy);
    // "socks5h": the proxy looks the server's name up, as Qt's client lets it.
    if (proxy.type() == QNetworkProxy::Socks5Proxy)
        url.setScheme(QStringLiteral("socks5h"));
    return url.toEncoded();
}

/// The URL as Qt's client sends it: redundant slashes and dot segments of the path folded (a
/// launcher.cfg may join its URL to a path that begins with a slash), no fragment.
QByteArray direccion(const QUrl& url) {
    QUrl::FormattingOptions formato = QUrl::FullyEncoded | QUrl::RemoveFragment;
    if (!url.path().isEmpty())
        formato |= QUrl::NormalizePathSegments;
    return url.toEncoded(formato);
}

bool esRedireccion(int estado) {
    return estado == 301 || estado == 302 || estado == 303 || estado == 307 || estado == 308;
}

} // namespace

RespuestaCurl::RespuestaCurl(ClienteCurl& cliente, const QNetworkRequest& peticion,
                             const std::optional<QNetworkProxy>& proxy)
    : cliente_(cliente), proxy_(proxy), plazo_(peticion.transferTimeout()),
      ultimaActividad_(cliente.reloj_.ahora()) {
    setRequest(peticion);
    setUrl(peticion.url());
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (plazo_.count() > 0) {
        const Milisegundos intervalo = std::clamp(plazo_ / 4, Milisegundos(1), Milisegundos(1000));
        vigia_ = cliente.reloj_.cada(intervalo, [this] { vigilar(); });
    }
}

void RespuestaCurl::prepararManejador(CURL* curl, ClienteCurl& cliente) {
    const FuncionesCurl& libreria = libcurl();
    libreria.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    libreria.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    libreria.easySetopt(curl, CURLOPT_MAXREDIRS, 50L);
    libreria.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    libreria.easySetopt(curl, CURLOPT_BUFFERSIZE, bufferCurl);
    libreria.easySetopt(curl, CURLOPT_HEADERFUNCTION, &RespuestaCurl::alRecibirCabecera);
    libreria.easySetopt(curl, CURLOPT_WRITEFUNCTION, &RespuestaCurl::alRecibirCuerpo);
    libreria.easySetopt(curl, CURLOPT_SOCKOPTFUNCTION, &ClienteCurl::alCrearSocket);
    libreria.easySetopt(curl, CURLOPT_SOCKOPTDATA, &cliente);
    libreria.easySetopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &ClienteCurl::alCerrarSocket);
    libreria.easySetopt(curl, CURLOPT_CLOSESOCKETDATA, &cliente);
    // Only ever through the proxy each transfer names (none: direct).
    libreria.easySetopt(curl, CURLOPT_NOPROXY, "");
    libreria.easySetopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void RespuestaCurl::soltarDeManejador(CURL* curl) {
    const FuncionesCurl& libreria = libcurl();
    libreria.easySetopt(curl, CURLOPT_PRIVATE, nullptr);
    libreria.easySetopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    libreria.easySetopt(curl, CURLOPT_HEADERDATA, nullptr);
    libreria.easySetopt(curl, CURLOPT_WRITEDATA, nullptr);
    libreria.easySetopt(curl, CURLOPT_HTTPHEADER, nullptr);
}

// Every option of one transfer is set here, whatever the handle's last transfer set.
void RespuestaCurl::empezar() {
    const QNetworkRequest peticion = request();
    const FuncionesCurl& libreria = libcurl();
    curl_ = cliente_.tomarManejador();
    Q_CHECK_PTR(curl_);
    // libcurl copies every string option.
    libreria.easySetopt(curl_, CURLOPT_PRIVATE, this);
    libreria.easySetopt(curl_, CURLOPT_URL, direccion(peticion.url()).constData());
    // As Qt's client: never from https to http.
    libreria.easySetopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR,
                        peticion.url().scheme() == u"https" ? "https" : "http,https");
    libreria.easySetopt(curl_, CURLOPT_ERRORBUFFER, textoError_);
    libreria.easySetopt(curl_, CURLOPT_HEADERDATA, this);
    libreria.easySetopt(curl_, CURLOPT_WRITEDATA, this);

    // The proxy is always named: libcurl must not read the environment's proxy settings by
    // itself, which the caller has already weighed (loopback always goes direct). Credentials
    // go only to the proxy they were given for.
    const bool conClave = proxy_ && !proxy_->user().isEmpty();
    libreria.easySetopt(curl_, CURLOPT_PROXY, proxy_ ? direccionProxy(*proxy_).constData() : "");
    libreria.easySetopt(curl_, CURLOPT_PROXYUSERNAME,
                        conClave ? proxy_->user().toUtf8().constData() : nullptr);
    libreria.easySetopt(curl_, CURLOPT_PROXYPASSWORD,
                        conClave ? proxy_->password().toUtf8().constData() : nullptr);

    // The request's own headers and nothing else of libcurl's ("Accept: */*" is dropped); a
    // request without a User-Agent of its own names Qt's, as Qt's client does, so that a
    // server that refuses requests without one answers both clients alike.
    cabecerasPedidas_ = libreria.slistAppend(cabecerasPedidas_, "Accept:");
    if (!peticion.hasRawHeader("User-Agent"))
        cabecerasPedidas_ = libreria.slistAppend(cabecerasPedidas_, "User-Agent: Mozilla/5.0");
    for (const QByteArray& nombre : peticion.rawHeaderList())
        cabecerasPedidas_ = libreria.slistAppend(
            cabecerasPedidas_, (nombre + ": " + peticion.rawHeader(nombre)).constData());
    // What Qt's client sends for a request that no cache may answer, proxies included.
    if (peticion.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt() ==
        QNetworkRequest::AlwaysNetwork) {
        cabecerasPedidas_ = libreria.slistAppend(cabecerasPedidas_, "Cache-Control: no-cache");
        cabecerasPedidas_ = libreria.slistAppend(cabecerasPedidas_, "Pragma: no-cache");
    }
    libreria.easySetopt(curl_, CURLOPT_HTTPHEADER, cabecerasPedidas_);
}

void RespuestaCurl::noEmpezar(const QString& motivo) {
    cliente_.quitar(*this);
    setError(UnknownNetworkError, motivo);
    cliente_.pendiente(*this);
}

RespuestaCurl::~RespuestaCurl() {
    cliente_.quitar(*this);
    // Without a handle libcurl may never have been loaded, or the transfer has concluded. A
    // handle cut off midway may hold libcurl state of its own.
    if (curl_) {
        cliente_.soltarManejador(curl_, false);
        libcurl().slistFreeAll(cabecerasPedidas_);
    }
}

void RespuestaCurl::abort() {
    if (finAvisado_)
        return;
    cliente_.quitar(*this);
    cuerpo_.clear();
    leidos_ = 0;
    QNetworkReply::close();
    // Signalled at once, as Qt's own replies do.
    setError(OperationCanceledError, texto("QNetworkReplyHttpImpl", "Operation canceled"));
    finAvisado_ = true;
    setFinished(true);
    const QPointer<RespuestaCurl> vivo(this);
    emit errorOccurred(OperationCanceledError);
    if (vivo)
        emit finished();
}

qint64 RespuestaCurl::bytesAvailable() const {
    return pendientes() + QNetworkReply::bytesAvailable();
}

void RespuestaCurl::setReadBufferSize(qint64 size) {
    QNetworkReply::setReadBufferSize(size);
    limiteBuffer_ = size;
    cliente_.reanudar(*this);
}

qint64 RespuestaCurl::readData(char* datos, qint64 maximo) {
    const qint64 largo = std::min(maximo, pendientes());
    if (largo <= 0)
        return enCurso_ ? 0 : -1;
    std::memcpy(datos, cuerpo_.constData() + leidos_, size_t(largo));
    leidos_ += largo;
    if (leidos_ == cuerpo_.size()) {
        cuerpo_.resize(0);
        leidos_ = 0;
    } else if (leidos_ > bufferCurl && leidos_ > cuerpo_.size() / 2) {
        cuerpo_.remove(0, leidos_);
        leidos_ = 0;
    }
    if (enPausa_ && (limiteBuffer_ <= 0 || pendientes() < limiteBuffer_))
        cliente_.reanudar(*this);
    return largo;
}

size_t RespuestaCurl::alRecibirCabecera(char* datos, size_t, size_t largo, void* respuesta) {
    auto* yo = static_cast<RespuestaCurl*>(respuesta);
    yo->ultimaActividad_ = yo->cliente_.reloj_.ahora();
    yo->leerLineaCabecera(QByteArrayView(datos, qsizetype(largo)));
    return largo;
}

void RespuestaCurl::leerLineaCabecera(QByteArrayView linea) {
    linea = linea.trimmed();
    if (linea.startsWith("HTTP/")) {
        // A new answer: a redirect's, an interim one's, or the final one.
        const qsizetype primero = linea.indexOf(' ');
        const qsizetype segundo = primero < 0 ? -1 : linea.indexOf(' ', primero + 1);
        estado_ =
            primero < 0
                ? 0
                : linea.sliced(primero + 1, (segundo < 0 ? linea.size() : segundo) - primero - 1)
                      .toInt();
        razon_ = segundo < 0 ? QByteArray() : linea.sliced(segundo + 1).toByteArray();
        cabeceras_.clear();
        return;
    }
    if (!linea.isEmpty()) {
        const qsizetype dosPuntos = linea.indexOf(':');
        if (dosPuntos <= 0)
            return;
        const QByteArray nombre = linea.first(dosPuntos).trimmed().toByteArray();
        const QByteArray valor = linea.sliced(dosPuntos + 1).trimmed().toByteArray();
        // Repeated headers join as Qt's client joins them.
        for (RawHeaderPair& cabecera : cabeceras_) {
            if (cabecera.first.compare(nombre, Qt::CaseInsensitive) == 0) {
                cabecera.second += ", " + valor;
                return;
            }
        }
        cabeceras_.append({nombre, valor});
        return;
    }
    // The end of a head. libcurl follows a redirect by itself, and an interim answer is
    // followed by the real one: only the final answer's head becomes the reply's.
    if (estado_ >= 100 && estado_ < 200)
        return;
    const bool seSigue =
        esRedireccion(estado_) &&
        std::any_of(cabeceras_.begin(), cabeceras_.end(), [](const RawHeaderPair& cabecera) {
            return cabecera.first.compare("Location", Qt::CaseInsensitive) == 0;
        });
    if (!seSigue)
        publicarCabecera();
}

void RespuestaCurl::publicarCabecera() {
    if (cabeceraPublicada_)
        return;
    cabeceraPublicada_ = true;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, estado_);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, razon_);
    // Nothing here reads Last-Modified, and Qt would turn it into local time at every answer (a
    // look at the zone file and a conversion for each small file).
    for (const RawHeaderPair& cabecera : cabeceras_)
        if (cabecera.first.compare("Last-Modified", Qt::CaseInsensitive) != 0)
            setRawHeader(cabecera.first, cabecera.second);
    cliente_.pendiente(*this);
}

size_t RespuestaCurl::alRecibirCuerpo(char* datos, size_t, size_t largo, void* respuesta) {
    auto* yo = static_cast<RespuestaCurl*>(respuesta);
    yo->ultimaActividad_ = yo->cliente_.reloj_.ahora();
    // A followed redirect's body is no part of the answer.
    if (!yo->cabeceraPublicada_)
        return largo;
    // Held by libcurl, and the socket left unread, until the reader makes room.
    if (yo->limiteBuffer_ > 0 && yo->pendientes() > 0 &&
        yo->pendientes() + qint64(largo) > yo->limiteBuffer_) {
        yo->enPausa_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Sized to what arrives: a small file's body comes in one piece, and growth would double it.
    if (yo->cuerpo_.isEmpty())
        yo->cuerpo_.reserve(qsizetype(largo));
    yo->cuerpo_.append(datos, qsizetype(largo));
    yo->datosNuevos_ = true;
    yo->cliente_.pendiente(*yo);
    return largo;
}

void RespuestaCurl::concluir(CURLcode resultado) {
    cliente_.quitar(*this);
    if (estado_ != 0)
        publicarCabecera();
    // A reply not redirected keeps the request's URL, as Qt's do.
    long redirecciones = 0;
    char* efectiva = nullptr;
    if (libcurl().easyGetinfo(curl_, CURLINFO_REDIRECT_COUNT, &redirecciones) == CURLE_OK &&
        redirecciones > 0 &&
        libcurl().easyGetinfo(curl_, CURLINFO_EFFECTIVE_URL, &efectiva) == CURLE_OK && efectiva)
        setUrl(QUrl::fromEncoded(efectiva));
    if (resultado == CURLE_OK) {
        if (const NetworkError error = errorDeEstado(estado_);
            error == ProxyAuthenticationRequiredError)
            setError(error, texto("QHttp", "Proxy requires authentication"));
        // Qt's client leaves this text untranslated. No player reads it: an answer is told by
        // its status.
        else if (error != NoError)
            setError(error, QStringLiteral("Error transferring %1 - server replied: %2")
                                .arg(url().toString(), QString::fromLatin1(razon_)));
    } else {
        const QString deCurl =
            QString::fromUtf8(textoError_[0] ? textoError_ : libcurl().easyStrerror(resultado));
        const Fallo fallo = falloDe(resultado, curl_, proxy_.has_value(), url(), deCurl);
        setError(fallo.error, fallo.texto);
    }
    // Nothing more is asked of the handle: the next transfer may take it now, however long
    // this reply's reader keeps it.
    cliente_.soltarManejador(std::exchange(curl_, nullptr), true);
    libcurl().slistFreeAll(std::exchange(cabecerasPedidas_, nullptr));
    cliente_.pendiente(*this);
}

void RespuestaCurl::vigilar() {
    if (enCurso_ && cliente_.reloj_.ahora() - ultimaActividad_ >= plazo_)
        abort();
}

void RespuestaCurl::avisar() {
    avisoPendiente_ = false;
    if (finAvisado_)
        return;
    const QPointer<RespuestaCurl> vivo(this);
    if (cabeceraPublicada_ && !cabeceraAvisada_) {
        cabeceraAvisada_ = true;
        emit metaDataChanged();
        if (!vivo || finAvisado_)
            return;
    }
    if (datosNuevos_) {
        datosNuevos_ = false;
        emit readyRead();
        if (!vivo || finAvisado_)
            return;
    }
    if (enCurso_)
        return;
    finAvisado_ = true;
    setFinished(true);
    if (error() != NoError) {
        emit errorOccurred(error());
        if (!vivo)
            return;
    }
    emit finished();
}
