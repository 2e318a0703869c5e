#include "varnish.h"

#include "proceso_servidor.h"

#include <QElapsedTimer>
#include <QThread>

using namespace std::chrono_literals;

namespace {

const QString programa = QStringLiteral("/usr/sbin/varnishd");
const QString estadisticas = QStringLiteral("/usr/bin/varnishstat");

} // namespace

ServidorVarnish::ServidorVarnish(quint16 puertoOrigen) {
    proceso_.setProcessChannelMode(QProcess::MergedChannels);
    proceso_.setStandardOutputFile(trabajo_.ruta(QStringLiteral("varnishd.log")),
                                   QIODevice::Append);
    // The free port is only free until varnishd binds it: a test running beside this one may
    // take it first, so try again with another.
    for (int intento = 0; intento < 3 && !enMarcha_; ++intento) {
        puerto_ = puertoLibre();
        // -F: in the foreground, ended with the test. -j none: no jail, so it never switches
        // user and runs the same for root and for anyone else. One small thread pool: the tests
        // ask little of it, and many run side by side.
        proceso_.start(programa,
                       {QStringLiteral("-F"), QStringLiteral("-j"), QStringLiteral("none"),
                        QStringLiteral("-a"), QStringLiteral("127.0.0.1:%1").arg(puerto_),
                        QStringLiteral("-b"), QStringLiteral("127.0.0.1:%1").arg(puertoOrigen),
                        QStringLiteral("-n"), trabajo_.ruta(QStringLiteral("trabajo")),
                        QStringLiteral("-s"), QStringLiteral("malloc,32m"), QStringLiteral("-p"),
                        QStringLiteral("thread_pools=1"), QStringLiteral("-p"),
                        QStringLiteral("thread_pool_min=8"), QStringLiteral("-p"),
                        QStringLiteral("thread_pool_max=64")});
        enMarcha_ =
            puerto_ != 0 && proceso_.waitForStarted(5000) &&
            esperarPuerto(
                proceso_, puerto_, [this] { return registro().contains("Child starts"); }, 30s);
        if (!enMarcha_)
            parar();
    }
}

ServidorVarnish::~ServidorVarnish() {
    parar();
}

QUrl ServidorVarnish::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(puerto_));
}

qint64 ServidorVarnish::contador(const QString& nombre) const {
    QProcess lectura;
    lectura.start(estadisticas, {QStringLiteral("-n"), trabajo_.ruta(QStringLiteral("trabajo")),
                                 QStringLiteral("-1"), QStringLiteral("-f"), nombre});
    if (!lectura.waitForFinished(10000) || lectura.exitCode() != 0)
        return -1;
    // "MAIN.cache_hit   3   0.00 Cache hits"
    const QList<QByteArray> campos = lectura.readAllStandardOutput().simplified().split(' ');
    bool bien = false;
    const qint64 valor =
        campos.size() >= 2 && campos[0] == nombre.toUtf8() ? campos[1].toLongLong(&bien) : -1;
    return bien ? valor : -1;
}

qint64 ServidorVarnish::contadorHasta(const QString& nombre, qint64 minimo) const {
    QElapsedTimer reloj;
    reloj.start();
    qint64 valor = contador(nombre);
    while (valor < minimo && reloj.elapsed() < 5000) {
        QThread::msleep(50);
        valor = contador(nombre);
    }
    return valor;
}

QByteArray ServidorVarnish::registro() const {
    return trabajo_.leer(QStringLiteral("varnishd.log"));
}

void ServidorVarnish::parar() {
    if (proceso_.state() == QProcess::NotRunning)
        return;
    // The manager stops its child and exits on SIGTERM.
    proceso_.terminate();
    if (!proceso_.waitForFinished(10000)) {
        proceso_.kill();
        proceso_.waitForFinished(5000);
    }
    enMarcha_ = false;
}
