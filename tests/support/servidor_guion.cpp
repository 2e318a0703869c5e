#include "servidor_guion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace {

QByteArray lineaDeEstado(int estado) {
    switch (estado) {
    case 200:
        return "200 OK";
    case 206:
        return "206 Partial Content";
    case 404:
        return "404 Not Found";
    case 416:
        return "416 Range Not Satisfiable";
    case 500:
        return "500 Internal Server Error";
    case 503:
        return "503 Service Unavailable";
    default:
        return QByteArray::number(estado) + " Estado";
    }
}

} // namespace

Guion Guion::completo(int estado, QByteArray cuerpo, Cabeceras extra) {
    Guion guion;
    guion.cabecera(estado, cuerpo.size(), std::move(extra)).enviar(std::move(cuerpo));
    return guion;
}

Guion& Guion::cabecera(int estado, qint64 largo, Cabeceras extra) {
    QByteArray cabeza = "HTTP/1.1 " + lineaDeEstado(estado) + "\r\n";
    cabeza += "Content-Length: " + QByteArray::number(largo) + "\r\n";
    // One request per connection keeps every script independent of the one before.
    cabeza += "Connection: close\r\n";
    for (const auto& [nombre, valor] : extra)
        cabeza += nombre + ": " + valor + "\r\n";
    cabeza += "\r\n";
    return enviar(std::move(cabeza));
}

Guion& Guion::enviar(QByteArray bytes) {
    pasos_.push_back({Paso::Tipo::enviar, std::move(bytes)});
    return *this;
}

Guion& Guion::goteo(const QByteArray& bytes, qsizetype trozo, std::chrono::milliseconds pausa) {
    for (qsizetype i = 0; i < bytes.size(); i += trozo) {
        if (i > 0)
            pasos_.push_back({Paso::Tipo::pausa, {}, pausa});
        enviar(bytes.mid(i, trozo));
    }
    return *this;
}

Guion& Guion::retener() {
    pasos_.push_back({Paso::Tipo::retener, {}});
    return *this;
}

Guion& Guion::pausa(std::chrono::milliseconds tiempo) {
    pasos_.push_back({Paso::Tipo::pausa, {}, tiempo});
    return *this;
}

Guion& Guion::cerrar() {
    pasos_.push_back({Paso::Tipo::cerrar, {}});
    return *this;
}

Guion& Guion::abortar() {
    pasos_.push_back({Paso::Tipo::abortar, {}});
    return *this;
}

QByteArray PeticionRecibida::cabecera(QByteArrayView nombre) const {
    for (const auto& [clave, valor] : cabeceras)
        if (clave.compare(nombre, Qt::CaseInsensitive) == 0)
            return valor;
    return {};
}

bool PeticionRecibida::tiene(QByteArrayView nombre) const {
    for (const auto& par : cabeceras)
        if (par.first.compare(nombre, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

struct ServidorGuion::Conexion {
    enum class Fase { peticion, respuesta, retenida, pausada, terminada };

    QTcpSocket* socket = nullptr;
    QByteArray entrada;
    Guion guion;
    std::size_t paso = 0;
    Fase fase = Fase::peticion;
};

ServidorGuion::ServidorGuion() : siempre_(Guion::completo(500, "sin guion")) {
    connect(&servidor_, &QTcpServer::newConnection, this, &ServidorGuion::aceptar);
    if (!servidor_.listen(QHostAddress::LocalHost, 0))
        qFatal("ServidorGuion: %s", qPrintable(servidor_.errorString()));
}

ServidorGuion::~ServidorGuion() = default;

QUrl ServidorGuion::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(servidor_.serverPort()));
}

QUrl ServidorGuion::url(const QString& ruta) const {
    return QUrl(url().toString() + ruta);
}

void ServidorGuion::responder(Guion guion) {
    cola_.append(std::move(guion));
}

void ServidorGuion::responderA(const QByteArray& ruta, Guion guion) {
    porRuta_[ruta].append(std::move(guion));
}

void ServidorGuion::responderSiempre(Guion guion) {
    siempre_ = std::move(guion);
}

QList<QByteArray> ServidorGuion::rutas() const {
    QList<QByteArray> lista;
    for (const PeticionRecibida& peticion : peticiones_)
        lista.append(peticion.ruta);
    return lista;
}

int ServidorGuion::retenidas() const {
    return int(std::count_if(conexiones_.begin(), conexiones_.end(), [](const auto& conexion) {
        return conexion->fase == Conexion::Fase::retenida;
    }));
}

bool ServidorGuion::esperarRetenida(std::chrono::milliseconds limite) {
    return esperarHasta([this] { return retenidas() > 0; }, limite);
}

void ServidorGuion::soltar() {
    std::vector<Conexion*> retenidas;
    for (const auto& conexion : conexiones_)
        if (conexion->fase == Conexion::Fase::retenida)
            retenidas.push_back(conexion.get());
    for (Conexion* conexion : retenidas) {
        conexion->fase = Conexion::Fase::respuesta;
        seguir(*conexion);
    }
}

bool ServidorGuion::esperarCerradas(std::chrono::milliseconds limite) {
    const bool cerradas = esperarHasta([this] { return conexiones_.empty(); }, limite);
    procesarPendientes();
    return cerradas;
}

void ServidorGuion::aceptar() {
    while (QTcpSocket* socket = servidor_.nextPendingConnection()) {
        auto conexion = std::make_unique<Conexion>();
        conexion->socket = socket;
        Conexion* propia = conexion.get();
        conexiones_.push_back(std::move(conexion));
        connect(socket, &QTcpSocket::readyRead, this, [this, propia] { leer(*propia); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { olvidar(socket); });
    }
}

void ServidorGuion::leer(Conexion& conexion) {
    conexion.entrada += conexion.socket->readAll();
    if (conexion.fase != Conexion::Fase::peticion)
        return;
    const qsizetype fin = conexion.entrada.indexOf("\r\n\r\n");
    if (fin < 0)
        return;

    const QList<QByteArray> lineas = conexion.entrada.left(fin).split('\n');
    PeticionRecibida peticion;
    const QList<QByteArray> primera = lineas.value(0).trimmed().split(' ');
    peticion.metodo = primera.value(0);
    peticion.ruta = primera.value(1);
    for (qsizetype i = 1; i < lineas.size(); ++i) {
        const qsizetype dosPuntos = lineas[i].indexOf(':');
        if (dosPuntos > 0)
            peticion.cabeceras.append(
                {lineas[i].left(dosPuntos).trimmed(), lineas[i].mid(dosPuntos + 1).trimmed()});
    }
    QList<Guion>& porRuta = porRuta_[peticion.ruta];
    peticiones_.append(std::move(peticion));

    conexion.guion = !porRuta.isEmpty() ? porRuta.takeFirst()
                     : cola_.isEmpty()  ? siempre_
                                        : cola_.takeFirst();
    conexion.fase = Conexion::Fase::respuesta;
    seguir(conexion);
}

void ServidorGuion::seguir(Conexion& conexion) {
    QTcpSocket* socket = conexion.socket;
    const auto& pasos = conexion.guion.pasos();
    while (conexion.paso < pasos.size()) {
        const Guion::Paso& paso = pasos[conexion.paso++];
        switch (paso.tipo) {
        case Guion::Paso::Tipo::enviar:
            socket->write(paso.bytes);
            break;
        case Guion::Paso::Tipo::retener:
            conexion.fase = Conexion::Fase::retenida;
            return;
        case Guion::Paso::Tipo::pausa:
            conexion.fase = Conexion::Fase::pausada;
            QTimer::singleShot(paso.tiempo, this, [this, socket] {
                for (const auto& otra : conexiones_)
                    if (otra->socket == socket && otra->fase == Conexion::Fase::pausada) {
                        otra->fase = Conexion::Fase::respuesta;
                        seguir(*otra);
                        return;
                    }
            });
            return;
        case Guion::Paso::Tipo::abortar: {
            conexion.fase = Conexion::Fase::terminada;
            socket->flush();
            // A zero linger time makes close() send a reset instead of a clean end.
            const linger sinEspera{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &sinEspera,
                         sizeof sinEspera);
            socket->abort();
            olvidar(socket);
            return;
        }
        case Guion::Paso::Tipo::cerrar:
            conexion.paso = pasos.size();
            break;
        }
    }
    conexion.fase = Conexion::Fase::terminada;
    socket->disconnectFromHost();
}

void ServidorGuion::olvidar(QTcpSocket* socket) {
    // Queued: the socket may be inside one of its own signals.
    QMetaObject::invokeMethod(
        this,
        [this, socket] {
            std::erase_if(conexiones_, [socket](const auto& conexion) {
                if (conexion->socket != socket)
                    return false;
                socket->deleteLater();
                return true;
            });
        },
        Qt::QueuedConnection);
}
