/*
 * Speaks HTTP/1.1 over a plain or TLS socket inside coroutines, one request at a time. pedir
 * reuses or opens the connection, writes the request and parses the head, which settles how the
 * body is delimited; leer then hands the body out in pieces under that rule. Bytes wait in two
 * places, entrada_ and behind it the socket's own buffer, so entrada_ must be emptied first to
 * keep their order. cuerpo_, restante_ and seguir_ carry the state from the head through the body
 * to the next request. Each wait for the network goes through esperar, whose callers test the
 * socket again afterwards.
 */
#include "publicacion/conexion_sonda.h"

#include "base/error.h"
#include "red/http.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTimer>

#include <coroutine>
#include <utility>

namespace {

/// Awaited until the socket has something to say (bytes, its connection or encryption, an
/// error, its end) or plazo has passed; gives false for the time-out. The waiting coroutine is
/// resumed from an event of its own, never inside the socket's signal, where it could delete the
/// socket or this object.
class EsperaSocket : public QObject {
    Q_OBJECT

public:
    EsperaSocket(QTcpSocket& socket, Milisegundos plazo) : plazo_(plazo) {
        connect(&socket, &QIODevice::readyRead, this, &EsperaSocket::despertar);
        connect(&socket, &QAbstractSocket::connected, this, &EsperaSocket::despertar);
        connect(&socket, &QAbstractSocket::disconnected, this, &EsperaSocket::despertar);
        connect(&socket, &QAbstractSocket::errorOccurred, this, &EsperaSocket::despertar);
        // A TLS socket also emits connected before its handshake is done, so encrypted needs a
        // wake-up of its own.
        if (auto* tls = qobject_cast<QSslSocket*>(&socket))
            connect(tls, &QSslSocket::encrypted, this, &EsperaSocket::despertar);
        reloj_.setSingleShot(true);
        connect(&reloj_, &QTimer::timeout, this, [this] { terminar(false); });
    }

    /// What co_await takes: it is copied, this object is not.
    struct Turno {
        EsperaSocket* espera;
        bool await_ready() const noexcept { return false; }
        // The time limit starts afresh with each wait, so it bounds one silence and not a whole
        // transfer. The coroutine suspends without looking at the socket, so callers test for
        // bytes and state before they wait.
        void await_suspend(std::coroutine_handle<> quien) {
            espera->espera_ = quien;
            espera->reloj_.start(espera->plazo_);
        }
        bool await_resume() const noexcept { return espera->llego_; }
    };

private:
    void despertar() { terminar(true); }
    void terminar(bool llego) {
        // Only the first event counts: the exchange below empties espera_, so a later signal or
        // time-out returns here and cannot resume the coroutine twice or change llego_.
        if (!espera_)
            return;
        llego_ = llego;
        reloj_.stop();
        disconnect();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [espera = std::exchange(espera_, {})] { espera.resume(); }, Qt::QueuedConnection);
    }

    Milisegundos plazo_;
    QTimer reloj_;
    std::coroutine_handle<> espera_;
    bool llego_ = false;
};

/// False when nothing came within plazo.
QCoro::Task<bool> esperar(QTcpSocket& socket, Milisegundos plazo) {
    // This object lives in the coroutine's frame, so it stays in place while the wait is
    // suspended.
    EsperaSocket espera(socket, plazo);
    const bool llego = co_await EsperaSocket::Turno{&espera};
    co_return llego;
}

// Far above any real answer's head; a server that sends more is not a web server.
constexpr qsizetype maximoCabecera = 64 * 1024;
// 4 MiB. Once the buffer is full Qt stops reading from the network, so a slow reader holds the
// server back instead of filling memory.
constexpr qint64 bufferSocket = 4LL << 20;

ErrorPlataforma cerrada() {
    return ErrorPlataforma(QCoreApplication::translate("QHttp", "Connection closed"));
}

ErrorPlataforma malformada() {
    return ErrorPlataforma(QStringLiteral("respuesta HTTP mal formada"));
}

QByteArray objetivo(const QUrl& url) {
    QByteArray ruta = url.path(QUrl::FullyEncoded).toLatin1();
    if (ruta.isEmpty())
        ruta = "/";
    if (url.hasQuery())
        ruta += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return ruta;
}

// The Host value. QUrl gives an IPv6 address without its brackets, so they are put back; the port
// appears only when it is not the scheme's own: 8443 on https gives "h:8443", 443 gives "h".
QByteArray anfitrion(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defecto = url.scheme() == u"https" ? 443 : 80;
    if (url.port(defecto) != defecto)
        host += ':' + QByteArray::number(url.port());
    return host;
}

} // namespace

QByteArray CabeceraHttp::valor(QByteArrayView nombre) const {
    QByteArray valores;
    for (const auto& [campo, texto] : campos)
        if (campo == nombre)
            valores += (valores.isEmpty() ? QByteArray() : QByteArrayLiteral(", ")) + texto;
    return valores;
}

// Compares whole tokens, so "closed" does not match "close". Only the field's value is lowered
// here; nombre and palabra must come in lower case.
bool CabeceraHttp::contiene(QByteArrayView nombre, QByteArrayView palabra) const {
    for (const QByteArray& parte : valor(nombre).toLower().split(','))
        if (parte.trimmed() == palabra)
            return true;
    return false;
}

// Tells an empty field from an absent one, which valor cannot.
bool CabeceraHttp::tiene(QByteArrayView nombre) const {
    return std::any_of(campos.begin(), campos.end(),
                       [&](const auto& campo) { return campo.first == nombre; });
}

ConexionSonda::ConexionSonda(Milisegundos plazo) : plazo_(plazo) {}

// Defined here because the header only declares QTcpSocket, and unique_ptr needs the complete type
// to delete it.
ConexionSonda::~ConexionSonda() = default;

QString ConexionSonda::destinoDe(const QUrl& url) const {
    return url.scheme() + u'|' + url.host() + u'|' + QString::number(url.port(-1));
}

void ConexionSonda::cerrar() {
    if (socket_) {
        // abort drops the connection without waiting for pending data. release gives up ownership
        // first, so that the event loop alone deletes the socket.
        socket_->abort();
        socket_.release()->deleteLater();
    }
    destino_.clear();
    // Leftover bytes would otherwise be read as the start of the next answer. With cuerpo_ at
    // ninguno, leer gives an empty piece and does not touch the null socket_.
    entrada_.clear();
    cuerpo_ = Cuerpo::ninguno;
}

QCoro::Task<> ConexionSonda::abrir(const QUrl& url) {
    cerrar();
    const bool cifrada = url.scheme() == u"https";
    auto socket = cifrada ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    socket->setReadBufferSize(bufferSocket);
    // The servers themselves are checked, not what a proxy between makes of them.
    socket->setProxy(QNetworkProxy::NoProxy);
    const quint16 puerto = quint16(url.port(cifrada ? 443 : 80));
    auto* tls = cifrada ? static_cast<QSslSocket*>(socket.get()) : nullptr;
    if (tls)
        tls->connectToHostEncrypted(url.host(), puerto);
    else
        socket->connectToHost(url.host(), puerto);
    const auto listo = [&] {
        return tls ? tls->isEncrypted() : socket->state() == QAbstractSocket::ConnectedState;
    };
    // A wake-up may be only a step on the way, such as connected before encrypted, so the state
    // decides. A refused connection or failed handshake shows as UnconnectedState.
    while (!listo()) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            throw ErrorPlataforma(socket->errorString());
        const bool llego = co_await esperar(*socket, plazo_);
        if (!llego)
            throw ErrorPlataforma(ServicioHttp::textoTiempoAgotado());
    }
    // The socket is kept only once it is ready; a failed attempt leaves socket_ null, and the next
    // pedir opens again.
    socket_ = std::move(socket);
    destino_ = destinoDe(url);
    // An earlier answer may have left this false, which would keep pedir from ever reusing the new
    // connection.
    seguir_ = true;
}

// The arguments are taken by value because the coroutine may outlive the caller's temporaries;
// abrir can then refer to this frame's url while it is awaited.
QCoro::Task<CabeceraHttp> ConexionSonda::pedir(QByteArray metodo, QUrl url, QByteArray extra) {
    // Unread body bytes would come ahead of the next answer's head, so such a connection is
    // replaced, as is one the server said it would close.
    const bool sobra = cuerpo_ != Cuerpo::ninguno || !seguir_;
    const bool reutilizada = !sobra && socket_ && destino_ == destinoDe(url) &&
                             socket_->state() == QAbstractSocket::ConnectedState;
    if (!reutilizada)
        co_await abrir(url);

    // identity asks the server not to compress, so that lengths and bytes are those of the file
    // itself.
    QByteArray peticion = metodo + ' ' + objetivo(url) + " HTTP/1.1\r\nHost: " + anfitrion(url) +
                          "\r\nUser-Agent: Mozilla/5.0\r\nAccept-Encoding: identity\r\n";
    if (!url.userInfo().isEmpty())
        peticion += "Authorization: Basic " +
                    (url.userName(QUrl::FullyDecoded) + u':' + url.password(QUrl::FullyDecoded))
                        .toUtf8()
                        .toBase64() +
                    "\r\n";
    // Each line in extra must end with its own "\r\n"; the one added here is the empty line that
    // closes the head.
    peticion += extra + "\r\n";
    const bool esHead = metodo == "HEAD";

    // A server may close a kept connection while it is idle; the request then goes once more on
    // a new one. Only a connection that brought nothing of this answer is tried again.
    for (int vez = 0;; ++vez) {
        socket_->write(peticion);
        try {
            co_return co_await leerCabecera(esHead);
        } catch (const ErrorPlataforma&) {
            if (!reutilizada || vez > 0 || !entrada_.isEmpty())
                throw;
        }
        // Placed after the handler because C++ does not allow co_await inside a catch block.
        co_await abrir(url);
    }
}

QCoro::Task<> ConexionSonda::llenar() {
    // Buffered bytes come before the connection's state: a server may send its last bytes and
    // close, and those must still be read.
    if (socket_->bytesAvailable() == 0) {
        if (socket_->state() != QAbstractSocket::ConnectedState)
            throw cerrada();
        while (socket_->bytesAvailable() == 0) {
            if (socket_->state() != QAbstractSocket::ConnectedState)
                throw cerrada();
            const bool llego = co_await esperar(*socket_, plazo_);
            if (!llego)
                throw ErrorPlataforma(ServicioHttp::textoTiempoAgotado());
        }
    }
    entrada_ += socket_->readAll();
}

QCoro::Task<qsizetype> ConexionSonda::hasta(QByteArrayView separador) {
    qsizetype donde = entrada_.indexOf(separador);
    while (donde < 0) {
        if (entrada_.size() > maximoCabecera)
            throw malformada();
        co_await llenar();
        // Searches from the start again, so a separator split between two reads is found. The size
        // limit applies only while it is missing; body bytes buffered behind a complete head do
        // not count against it.
        donde = entrada_.indexOf(separador);
    }
    co_return donde;
}

QCoro::Task<CabeceraHttp> ConexionSonda::leerCabecera(bool esHead) {
    for (;;) {
        const qsizetype fin = co_await hasta("\r\n\r\n");
        const QList<QByteArray> lineas = entrada_.left(fin).split('\n');
        entrada_.remove(0, fin + 4);

        // "HTTP/1.1 200 OK"
        const QByteArray primera = lineas[0].trimmed();
        // Twelve characters are just enough for "HTTP/1.1 200", so the three digits at position 9
        // are there to read.
        if (!primera.startsWith("HTTP/1.") || primera.size() < 12)
            throw malformada();
        bool bien = false;
        CabeceraHttp cabecera;
        cabecera.estado = primera.mid(9, 3).toInt(&bien);
        if (!bien)
            throw malformada();
        for (qsizetype i = 1; i < lineas.size(); ++i) {
            const qsizetype dos = lineas[i].indexOf(':');
            if (dos > 0)
                cabecera.campos.append(
                    {lineas[i].left(dos).trimmed().toLower(), lineas[i].mid(dos + 1).trimmed()});
        }
        // "100 Continue" and its kind come before the real answer.
        if (cabecera.estado >= 100 && cabecera.estado < 200 && cabecera.estado != 101)
            continue;

        // HTTP/1.1 keeps the connection unless told to close; older versions close it unless told
        // to keep it.
        seguir_ = primera.startsWith("HTTP/1.1") ? !cabecera.contiene("connection", "close")
                                                 : cabecera.contiene("connection", "keep-alive");
        finTroceado_ = false;
        // The order matters. A HEAD answer may give a Content-Length of 5000 with no body behind
        // it, and waiting for those bytes would end in a time-out. Chunked comes before
        // Content-Length, which is ignored when both are present.
        if (esHead || cabecera.estado == 204 || cabecera.estado == 304) {
            cuerpo_ = Cuerpo::ninguno;
        } else if (cabecera.contiene("transfer-encoding", "chunked")) {
            cuerpo_ = Cuerpo::troceado;
            // Zero makes leerTrozo begin with a chunk-size line.
            restante_ = 0;
        } else if (cabecera.tiene("content-length")) {
            // Repeated fields arrive joined, as "5, 5", which is not a number, so the answer is
            // refused as malformed.
            restante_ = cabecera.valor("content-length").toLongLong(&bien);
            if (!bien || restante_ < 0)
                throw malformada();
            cuerpo_ = restante_ > 0 ? Cuerpo::largo : Cuerpo::ninguno;
        } else {
            // With neither length nor chunks only the server's close ends the body, so this
            // connection cannot serve another request.
            cuerpo_ = Cuerpo::hastaCierre;
            seguir_ = false;
        }
        if (cuerpo_ == Cuerpo::ninguno && !seguir_)
            cerrar();
        co_return cabecera;
    }
}

// Never mixes the two buffers: while entrada_ holds anything the piece comes from it alone, so it
// may be shorter than maximo though more has arrived.
QByteArray ConexionSonda::tomar(qint64 maximo) {
    if (entrada_.isEmpty())
        return socket_->read(maximo);
    QByteArray trozo = entrada_.left(maximo);
    entrada_.remove(0, trozo.size());
    return trozo;
}

QCoro::Task<QByteArray> ConexionSonda::leer(qint64 maximo) {
    switch (cuerpo_) {
    case Cuerpo::ninguno:
        co_return QByteArray();
    case Cuerpo::largo: {
        if (entrada_.isEmpty() && socket_->bytesAvailable() == 0)
            co_await llenar();
        // The limit keeps the read inside this body. With a length of 10, 4 bytes already in
        // entrada_ and maximo 8, the pieces are 4 and then min(8, 6) = 6.
        QByteArray trozo = tomar(std::min(maximo, restante_));
        restante_ -= trozo.size();
        if (restante_ == 0) {
            cuerpo_ = Cuerpo::ninguno;
            if (!seguir_)
                cerrar();
        }
        co_return trozo;
    }
    case Cuerpo::troceado:
        co_return co_await leerTrozo(maximo);
    case Cuerpo::hastaCierre:
        // Does not use llenar, for which a close is an error; here it is the normal end of the
        // body, once the buffered bytes are handed out.
        while (entrada_.isEmpty() && socket_->bytesAvailable() == 0) {
            if (socket_->state() != QAbstractSocket::ConnectedState) {
                cerrar();
                co_return QByteArray();
            }
            const bool llego = co_await esperar(*socket_, plazo_);
            if (!llego) {
                cerrar();
                throw ErrorPlataforma(ServicioHttp::textoTiempoAgotado());
            }
        }
        co_return tomar(maximo);
    }
    co_return QByteArray();
}

QCoro::Task<QByteArray> ConexionSonda::leerTrozo(qint64 maximo) {
    if (restante_ == 0) {
        // "1a2b;extension\r\n", then the chunk and its "\r\n"; a chunk of size 0 ends the body,
        // followed by trailer fields up to an empty line.
        const qsizetype fin = co_await hasta("\r\n");
        QByteArray linea = entrada_.left(fin);
        entrada_.remove(0, fin + 2);
        if (const qsizetype extension = linea.indexOf(';'); extension >= 0)
            linea.truncate(extension);
        bool bien = false;
        // The size is hexadecimal: "1a2b" is 6699 bytes.
        restante_ = linea.trimmed().toLongLong(&bien, 16);
        if (!bien || restante_ < 0)
            throw malformada();
        if (restante_ == 0) {
            // Without trailer fields the empty line follows at once as a lone "\r\n"; with them,
            // the end is the first "\r\n\r\n". Both are consumed, so the next answer starts clean
            // in entrada_.
            while (!entrada_.startsWith("\r\n") && entrada_.indexOf("\r\n\r\n") < 0) {
                if (entrada_.size() > maximoCabecera)
                    throw malformada();
                co_await llenar();
            }
            entrada_.remove(0, entrada_.startsWith("\r\n") ? 2 : entrada_.indexOf("\r\n\r\n") + 4);
            cuerpo_ = Cuerpo::ninguno;
            if (!seguir_)
                cerrar();
            co_return QByteArray();
        }
        restante_ += 2;
    }
    // restante_ counts the chunk's closing "\r\n" too.
    while (entrada_.isEmpty() && socket_->bytesAvailable() == 0)
        co_await llenar();
    if (entrada_.isEmpty())
        entrada_ = socket_->read(std::min(maximo, restante_));
    // Holds back the closing "\r\n". For a chunk of 5, restante_ starts at 7; with maximo 3 the
    // pieces are 3 and 2 bytes, leaving restante_ at 2 and the next piece empty.
    QByteArray trozo = entrada_.left(std::min(maximo, restante_ - 2));
    if (trozo.isEmpty()) {
        // Only the closing "\r\n" is left.
        while (entrada_.size() < restante_)
            co_await llenar();
        entrada_.remove(0, restante_);
        restante_ = 0;
        // An empty piece would tell the caller that the body has ended, so the next chunk is read
        // at once. With maximo above zero this goes one level deep: that chunk either gives bytes
        // or is the last.
        co_return co_await leerTrozo(maximo);
    }
    entrada_.remove(0, trozo.size());
    restante_ -= trozo.size();
    co_return trozo;
}

#include "conexion_sonda.moc"
