#include "app/canal_ventana.h"

#include "base/hex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

namespace {

const QByteArray peticionMostrar = "mostrar\n";
const QByteArray respuestaHecho = "hecho\n";

/// A socket path is limited to about a hundred bytes, and a data folder's path may be longer:
/// the channel is named by a digest of the folder instead, in the user's runtime folder when
/// there is one (private to the user), else in the temporary folder. Qt's SHA-256, the same
/// digest as OpenSSL's: OpenSSL's first digest in a process sets up its providers, 3-4 ms that
/// the window start waited for here.
QString nombreDe(const QString& carpeta) {
    const QByteArray resumen =
        QCryptographicHash::hash(QDir(carpeta).absolutePath().toUtf8(), QCryptographicHash::Sha256);
    const QString nombre = QStringLiteral("velmora-") + hex(resumen).left(20);
    const QString ejecucion = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return ejecucion.isEmpty() ? nombre : ejecucion + u'/' + nombre;
}

} // namespace

CanalVentana::CanalVentana(const QString& carpeta) : nombre_(nombreDe(carpeta)) {
    servidor_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&servidor_, &QLocalServer::newConnection, this, &CanalVentana::atender);
}

bool CanalVentana::escuchar() {
    QLocalServer::removeServer(nombre_);
    return servidor_.listen(nombre_);
}

bool CanalVentana::pedirMostrar(Milisegundos espera) const {
    // A window that has just taken the folder may not listen yet: a refused connection is asked
    // again until the time is up, rather than taken for a headless run holding the folder.
    QElapsedTimer reloj;
    reloj.start();
    for (;;) {
        const int resta = int(espera.count() - reloj.elapsed());
        if (resta <= 0)
            return false;
        QLocalSocket socket;
        socket.connectToServer(nombre_);
        if (!socket.waitForConnected(resta)) {
            QThread::msleep(50);
            continue;
        }
        socket.write(peticionMostrar);
        if (!socket.waitForBytesWritten(resta))
            return false;
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(std::max(1, int(espera.count() - reloj.elapsed()))))
                return false;
        }
        return socket.readLine() == respuestaHecho;
    }
}

void CanalVentana::atender() {
    while (QLocalSocket* socket = servidor_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == peticionMostrar) {
                emit mostrarPedido();
                socket->write(respuestaHecho);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}
