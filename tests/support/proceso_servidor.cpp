/*
 * Finds a loopback port for a server and waits until that server answers on it, giving up early if
 * its process ends.
 */
#include "proceso_servidor.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

quint16 puertoLibre() {
    QTcpServer sonda;
    if (!sonda.listen(QHostAddress::LocalHost, 0))
        return 0;
    return sonda.serverPort();
}

bool esperarPuerto(QProcess& proceso, quint16 puerto, const std::function<bool()>& listo,
                   std::chrono::milliseconds limite) {
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < limite.count()) {
        if (proceso.state() != QProcess::Running)
            return false;
        if (listo()) {
            QTcpSocket sonda;
            sonda.connectToHost(QHostAddress::LocalHost, puerto);
            if (sonda.waitForConnected(200))
                return true;
        }
        // Doubles as the pause between tries: up to 20 ms, cut short when the process exits.
        if (proceso.waitForFinished(20))
            return false;
    }
    return false;
}
