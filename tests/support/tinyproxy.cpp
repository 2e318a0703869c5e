#include "tinyproxy.h"

#include "proceso_servidor.h"

#include <QFile>

namespace {

const QString programa = QStringLiteral("/usr/bin/tinyproxy");

} // namespace

ServidorTinyproxy::ServidorTinyproxy() : ServidorTinyproxy(Opciones{}) {}

ServidorTinyproxy::ServidorTinyproxy(Opciones opciones) {
    proceso_.setProcessChannelMode(QProcess::MergedChannels);
    proceso_.setStandardOutputFile(trabajo_.ruta(QStringLiteral("salida.txt")));
    // The free port is only free until tinyproxy binds it: a test beside this one may take it
    // first, so try again with another.
    for (int intento = 0; intento < 3 && !enMarcha_; ++intento) {
        puerto_ = puertoLibre();
        QFile::remove(trabajo_.ruta(QStringLiteral("tinyproxy.pid")));
        trabajo_.escribir(QStringLiteral("tinyproxy.conf"), configuracion(opciones).toUtf8());
        proceso_.start(programa, {QStringLiteral("-d"), QStringLiteral("-c"),
                                  trabajo_.ruta(QStringLiteral("tinyproxy.conf"))});
        enMarcha_ = puerto_ != 0 && proceso_.waitForStarted(5000) &&
                    esperarPuerto(proceso_, puerto_, [this] {
                        return trabajo_.existe(QStringLiteral("tinyproxy.pid"));
                    });
        if (!enMarcha_) {
            proceso_.kill();
            proceso_.waitForFinished();
        }
    }
}

ServidorTinyproxy::~ServidorTinyproxy() {
    if (proceso_.state() == QProcess::NotRunning)
        return;
    proceso_.terminate();
    if (!proceso_.waitForFinished(5000)) {
        proceso_.kill();
        proceso_.waitForFinished();
    }
}

QString ServidorTinyproxy::configuracion(const Opciones& opciones) const {
    QString texto = QStringLiteral("Port %1\n"
                                   "Listen 127.0.0.1\n"
                                   "Timeout 60\n"
                                   "MaxClients 64\n"
                                   "Allow 127.0.0.1\n"
                                   "LogLevel Connect\n"
                                   "LogFile \"%2\"\n"
                                   "PidFile \"%3\"\n")
                        .arg(puerto_)
                        .arg(trabajo_.ruta(QStringLiteral("tinyproxy.log")),
                             trabajo_.ruta(QStringLiteral("tinyproxy.pid")));
    if (!opciones.usuario.isEmpty())
        texto += QStringLiteral("BasicAuth %1 %2\n").arg(opciones.usuario, opciones.contrasena);
    if (!opciones.dominio.isEmpty())
        texto += QStringLiteral("Upstream http 127.0.0.1:%1 \"%2\"\n")
                     .arg(opciones.destino)
                     .arg(opciones.dominio);
    return texto;
}

QByteArray ServidorTinyproxy::registro() const {
    return trabajo_.leer(QStringLiteral("salida.txt")) +
           trabajo_.leer(QStringLiteral("tinyproxy.log"));
}

QList<QByteArray> ServidorTinyproxy::peticiones() const {
    static const QByteArray marca = "]: Request (file descriptor ";
    QList<QByteArray> lineas;
    for (const QByteArray& linea : trabajo_.leer(QStringLiteral("tinyproxy.log")).split('\n')) {
        const qsizetype donde = linea.indexOf(marca);
        if (donde < 0)
            continue;
        const qsizetype inicio = linea.indexOf("): ", donde);
        if (inicio >= 0)
            lineas.append(linea.sliced(inicio + 3));
    }
    return lineas;
}
