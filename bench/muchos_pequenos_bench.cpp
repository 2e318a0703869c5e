// Many small files over a slow network: `VELMORA --actualizar` with `paralelas = 8` fetches a
// fresh install of 2,000 files of 16 KiB from nginx through a proxy that holds every request
// 20 ms (a real network's round trip), against `aria2c -j8 -i LIST` over the same proxy; then the
// same install straight from nginx on loopback with `paralelas = 6`, against
// `curl --parallel --parallel-max 6 -K CONFIG` (and `curl -K CONFIG`, one file after another).
// The launcher runs with its own HTTP client, libcurl's. On loopback the benchmark also runs the
// update engine inside this process over a fresh data folder, once with each client (Qt's and
// libcurl's, taking turns at going first), so that the two are compared without the process's
// start. The loopback runs repeat `veces` times, interleaved with curl's, each into folders of
// its own that stay until the end; medians.
// Prints wall and CPU times and the ratios (goals: wall <= 1.5 times aria2c through the proxy;
// on loopback CPU per file <= 2 times and wall <= 1.5 times curl --parallel).
//   muchos_pequenos_bench [archivos] [KiB] [retardo ms] [veces]

#include "banco.h"
#include "base/reloj.h"
#include "estado/estado.h"
#include "red/http.h"
#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "support/nginx.h"
#include "update/motor/motor.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

/// A TCP proxy that forwards every byte unchanged (Range and all) and holds what the client sends
/// for a fixed time: each request reaches the server that much later. Runs on its own thread.
class ProxyLento : public QObject {
public:
    ProxyLento(quint16 destino, int retardoMs) : destino_(destino), retardo_(retardoMs) {
        connect(&servidor_, &QTcpServer::newConnection, this, &ProxyLento::aceptar);
        servidor_.listen(QHostAddress::LocalHost, 0);
    }
    quint16 puerto() const { return servidor_.serverPort(); }

private:
    void aceptar() {
        while (QTcpSocket* cliente = servidor_.nextPendingConnection()) {
            auto* servidor = new QTcpSocket(cliente);
            servidor->connectToHost(QHostAddress::LocalHost, destino_);
            cliente->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            servidor->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(cliente, &QTcpSocket::readyRead, servidor, [this, cliente, servidor] {
                QTimer::singleShot(retardo_, servidor, [servidor, datos = cliente->readAll()] {
                    servidor->write(datos);
                });
            });
            connect(servidor, &QTcpSocket::readyRead, cliente,
                    [cliente, servidor] { cliente->write(servidor->readAll()); });
            connect(servidor, &QTcpSocket::disconnected, cliente,
                    [cliente] { cliente->disconnectFromHost(); });
            connect(cliente, &QTcpSocket::disconnected, cliente, &QObject::deleteLater);
        }
    }

    // A child, so that it moves to the proxy's thread with it.
    QTcpServer servidor_{this};
    const quint16 destino_;
    const int retardo_;
};

using banco::mediana;
using banco::Medida;

/// Runs a program as its own child, so that its CPU time is its own.
Medida correr(const QStringList& orden, const QString& datos = {}) {
    QList<QByteArray> entorno = {"QT_QPA_PLATFORM=offscreen"};
    if (!datos.isEmpty())
        entorno.append("XDG_DATA_HOME=" + QFile::encodeName(datos));
    const banco::Hijo hijo = banco::correrHijo(orden, entorno);
    return {hijo.segundos, hijo.cpu};
}

/// One update run of the engine in this process, as the launcher makes it, over a fresh data
/// folder, with the given client for the transfers; the CPU of every thread of the process. The
/// folder is kept in guardados until the end (see main).
Medida enProceso(const QUrl& base, ClienteTransferencias cliente, const QString& raiz,
                 const QStringList& rutas,
                 std::vector<std::unique_ptr<SoporteTemporal>>& guardados) {
    SoporteTemporal& soporte = *guardados.emplace_back(std::make_unique<SoporteTemporal>());
    EstadoLauncher estado{Config{}};
    estado.config.baseUrl = base.toString();
    estado.config.paralelas = 6;
    RelojReal reloj;
    ServicioHttp http(reloj);
    http.transferencias = cliente;
    MotorActualizacion motor(estado, reloj, http);
    const double cpu = banco::cpu();
    QElapsedTimer pared;
    pared.start();
    esperarTarea(motor.actualizar(Reparar::no));
    const Medida medida{pared.nsecsElapsed() / 1e9, banco::cpu() - cpu};
    if (estado.estado != QStringLiteral("¡Listo para jugar!")) {
        std::fprintf(stderr, "the engine failed: %s\n", qPrintable(estado.detalle));
        std::exit(1);
    }
    for (const QString& ruta : rutas) {
        QFile a(raiz + u'/' + ruta), b(soporte.ruta(ruta));
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) ||
            a.readAll() != b.readAll()) {
            std::fprintf(stderr, "%s was not installed by the engine\n", qPrintable(ruta));
            std::exit(1);
        }
    }
    return medida;
}

/// A launcher of its own with a launcher.cfg pointing at base and an empty data folder.
struct Launcher {
    Launcher(const QUrl& base, int paralelas) {
        QDir().mkpath(carpeta.ruta(QStringLiteral("app")));
        QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), programa());
        carpeta.escribir(QStringLiteral("app/launcher.cfg"),
                         "url = " + base.toEncoded() +
                             "\nparalelas = " + QByteArray::number(paralelas) + "\n");
    }
    QString programa() const { return carpeta.ruta(QStringLiteral("app/VELMORA")); }
    Medida instalar() const {
        return correr({programa(), QStringLiteral("--actualizar")},
                      carpeta.ruta(QStringLiteral("datos")));
    }
    void comprobar(const QString& raiz, const QStringList& rutas) const {
        for (const QString& ruta : rutas) {
            QFile a(raiz + u'/' + ruta), b(carpeta.ruta(QStringLiteral("datos/VELMORA/")) + ruta);
            if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) ||
                a.readAll() != b.readAll()) {
                std::fprintf(stderr, "%s was not installed\n", qPrintable(ruta));
                std::exit(1);
            }
        }
    }
    CarpetaTemporal carpeta;
};

QString lista(const CarpetaTemporal& carpeta, const QString& nombre, const QByteArray& contenido) {
    const QString ruta = carpeta.ruta(nombre);
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(contenido) != contenido.size())
        std::exit(1);
    return ruta;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int archivos = int(banco::argumento(argc, argv, 1, 2000));
    const qint64 bytes = banco::argumento(argc, argv, 2, 16) * 1024;
    const int retardo = int(banco::argumento(argc, argv, 3, 20));
    const int veces = std::max(1, int(banco::argumento(argc, argv, 4, 3)));

    ServidorNginx nginx;
    if (!nginx.enMarcha())
        qFatal("nginx did not start: %s", nginx.registro().constData());
    const QString raiz = nginx.raiz().ruta(QStringLiteral("juego"));
    const QStringList rutas = banco::crearArbol(raiz, archivos, bytes);
    banco::ejecutar(QStringLiteral(VELMORA_MANIFIESTO),
                    {raiz, nginx.raiz().ruta(QStringLiteral("juego/manifest_mac.txt"))});

    QThread hilo;
    hilo.start();
    auto* proxy = new ProxyLento(nginx.puerto(), retardo);
    proxy->moveToThread(&hilo);
    const QString directo = nginx.url().toString() + QStringLiteral("juego/");
    const QString lento = QStringLiteral("http://127.0.0.1:%1/juego/").arg(proxy->puerto());

    CarpetaTemporal trabajo;
    QByteArray aria;
    for (const QString& ruta : rutas)
        aria += (lento + ruta).toUtf8() + "\n  out=" + ruta.toUtf8() + '\n';
    // curl's configuration for a fresh output folder.
    const auto configuracionCurl = [&](const QString& carpeta) {
        QByteArray curl = "silent\nfail\ncreate-dirs\n";
        for (const QString& ruta : rutas)
            curl += "url = \"" + (directo + ruta).toUtf8() + "\"\noutput = \"" +
                    trabajo.ruta(carpeta + u'/' + ruta).toUtf8() + "\"\n";
        return lista(trabajo, carpeta + QStringLiteral(".txt"), curl);
    };
    const Medida referenciaLenta =
        correr({QStringLiteral("aria2c"), QStringLiteral("-q"), QStringLiteral("-j8"),
                QStringLiteral("--file-allocation=none"), QStringLiteral("--allow-overwrite=true"),
                QStringLiteral("--auto-file-renaming=false"), QStringLiteral("-d"),
                trabajo.ruta(QStringLiteral("aria2")), QStringLiteral("-i"),
                lista(trabajo, QStringLiteral("aria2.txt"), aria)});
    const Launcher porProxy(QUrl(lento), 8);
    const Medida nuestraLenta = porProxy.instalar();
    porProxy.comprobar(raiz, rutas);

    const Medida referenciaCpu = correr(
        {QStringLiteral("curl"), QStringLiteral("-K"), configuracionCurl(QStringLiteral("curl"))});
    // Every round installs into folders of its own, all removed at the end: ext4 without a
    // journal skips each inode freed in the last minutes one by one when it makes a file, so a
    // round after a removal would pay for it, whoever made the files before.
    std::vector<std::unique_ptr<Launcher>> instalados;
    std::vector<std::unique_ptr<SoporteTemporal>> guardados;
    std::vector<Medida> paralelas, lanzador, conQt, conCurl;
    for (int vez = 0; vez < veces; ++vez) {
        paralelas.push_back(correr(
            {QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("--no-progress-meter"),
             QStringLiteral("--parallel"), QStringLiteral("--parallel-max"), QStringLiteral("6"),
             QStringLiteral("-K"), configuracionCurl(QStringLiteral("curl%1").arg(vez))}));
        const Launcher& enLocal =
            *instalados.emplace_back(std::make_unique<Launcher>(QUrl(directo), 6));
        lanzador.push_back(enLocal.instalar());
        enLocal.comprobar(raiz, rutas);
        // Turn about, so that neither client always runs on what the other left warm.
        const auto medirQt = [&] {
            conQt.push_back(
                enProceso(QUrl(directo), ClienteTransferencias::qt, raiz, rutas, guardados));
        };
        const auto medirCurl = [&] {
            conCurl.push_back(
                enProceso(QUrl(directo), ClienteTransferencias::curl, raiz, rutas, guardados));
        };
        if (vez % 2 == 0) {
            medirQt();
            medirCurl();
        } else {
            medirCurl();
            medirQt();
        }
    }
    const Medida referenciaParalela = mediana(paralelas);
    const Medida nuestraCpu = mediana(lanzador);
    const Medida motorQt = mediana(conQt);
    const Medida motorCurl = mediana(conCurl);

    QMetaObject::invokeMethod(proxy, &QObject::deleteLater);
    hilo.quit();
    hilo.wait();

    std::printf("%d files of %lld KiB, %d ms added to every request (machine shared: figures "
                "vary between runs)\n",
                archivos, bytes / 1024, retardo);
    std::printf("aria2c -j8 via proxy     wall %.2f s  cpu %.2f s\n", referenciaLenta.pared,
                referenciaLenta.cpu);
    std::printf("launcher (8) via proxy   wall %.2f s  cpu %.2f s\n", nuestraLenta.pared,
                nuestraLenta.cpu);
    std::printf("ratio wall               %.2f (goal <= 1.5)\n",
                nuestraLenta.pared / referenciaLenta.pared);
    std::printf("curl -K loopback         wall %.2f s  cpu %.0f us/file\n", referenciaCpu.pared,
                referenciaCpu.cpu / archivos * 1e6);
    std::printf("curl --parallel 6 loop.  wall %.2f s  cpu %.0f us/file\n",
                referenciaParalela.pared, referenciaParalela.cpu / archivos * 1e6);
    std::printf("loopback: medians of %d runs\n", veces);
    std::printf("launcher (6) loopback    wall %.2f s  cpu %.0f us/file\n", nuestraCpu.pared,
                nuestraCpu.cpu / archivos * 1e6);
    std::printf("ratio cpu per file       %.2f (goal <= 2; against curl -K %.2f)\n",
                nuestraCpu.cpu / referenciaParalela.cpu, nuestraCpu.cpu / referenciaCpu.cpu);
    std::printf("ratio wall loopback      %.2f (goal <= 1.5)\n",
                nuestraCpu.pared / referenciaParalela.pared);
    std::printf("engine in process, Qt    wall %.2f s  cpu %.0f us/file  (%.2f, %.2f of curl "
                "--parallel)\n",
                motorQt.pared, motorQt.cpu / archivos * 1e6, motorQt.cpu / referenciaParalela.cpu,
                motorQt.pared / referenciaParalela.pared);
    std::printf("engine in process, curl  wall %.2f s  cpu %.0f us/file  (%.2f, %.2f of curl "
                "--parallel)\n",
                motorCurl.pared, motorCurl.cpu / archivos * 1e6,
                motorCurl.cpu / referenciaParalela.cpu, motorCurl.pared / referenciaParalela.pared);
    std::printf("libcurl's client against Qt's: cpu %.2f, wall %.2f\n", motorCurl.cpu / motorQt.cpu,
                motorCurl.pared / motorQt.pared);
    return 0;
}
