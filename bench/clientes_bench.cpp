// What one nginx serves to many players at once: N headless launchers (`VELMORA --actualizar`,
// each with a data folder of its own) install the same game from nginx on loopback at the same
// time, and, in the same run, N `curl` processes fetch the same files, one per client. Prints,
// for each N, the aggregate throughput (all clients' bytes over the time from the first start to
// the last end) and the p99 of one client's install time, for both, and the ratio launcher /
// curl of the aggregates (goal at 50 clients: at least 0.9). The launcher flushes each verified
// file to disk before it renames it, which curl does not: a second reference, curl followed by
// sync of the files it wrote, shows what that flush costs on this disk.
//
// Arguments: the install's size in MiB (default 100), spread over 10 files, and the client counts
// separated by commas (default 1,10,50). The data folders of one count are removed before the
// next, so the disk needs room for N installs at a time.

#include "banco.h"
#include "support/carpeta_temporal.h"
#include "support/nginx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int archivosPorInstalacion = 10;

struct Resultado {
    double agregadoMBs = 0;
    double p99 = 0;
};

/// Starts every command at once and waits for all; each must end with status 0.
Resultado correr(const std::vector<std::pair<QStringList, QProcessEnvironment>>& ordenes,
                 const QString& programa, qint64 bytesPorCliente) {
    QElapsedTimer reloj;
    QEventLoop bucle;
    std::vector<std::unique_ptr<QProcess>> procesos;
    std::vector<double> tiempos(ordenes.size(), 0);
    std::size_t pendientes = ordenes.size();
    reloj.start();
    for (std::size_t i = 0; i < ordenes.size(); ++i) {
        auto proceso = std::make_unique<QProcess>();
        proceso->setProcessEnvironment(ordenes[i].second);
        proceso->setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(proceso.get(), &QProcess::finished, &bucle,
                         [&, i, inicio = reloj.nsecsElapsed()](int codigo, QProcess::ExitStatus) {
                             if (codigo != 0) {
                                 std::fprintf(stderr, "%s ended with %d\n", qPrintable(programa),
                                              codigo);
                                 std::exit(1);
                             }
                             tiempos[i] = double(reloj.nsecsElapsed() - inicio) / 1e9;
                             if (--pendientes == 0)
                                 bucle.quit();
                         });
        proceso->start(programa, ordenes[i].first);
        procesos.push_back(std::move(proceso));
    }
    bucle.exec();
    const double total = double(reloj.nsecsElapsed()) / 1e9;
    std::sort(tiempos.begin(), tiempos.end());
    // Nearest rank: the smallest time at or above which 1 % of the clients lie.
    const std::size_t rango = std::size_t(std::ceil(0.99 * double(tiempos.size()))) - 1;
    return {double(bytesPorCliente) * double(ordenes.size()) / total / 1048576.0, tiempos[rango]};
}

QList<int> leerClientes(const char* texto) {
    QList<int> clientes;
    for (const QByteArray& pieza : QByteArray(texto).split(','))
        if (pieza.toInt() > 0)
            clientes.append(pieza.toInt());
    return clientes;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const qint64 mib = banco::argumento(argc, argv, 1, 100);
    const QList<int> clientes = leerClientes(argc > 2 ? argv[2] : "1,10,50");
    const qint64 porArchivo = mib * 1048576 / archivosPorInstalacion;
    const qint64 instalacion = porArchivo * archivosPorInstalacion;

    ServidorNginx nginx;
    if (!nginx.enMarcha()) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.registro().constData());
        return 1;
    }
    QStringList urls;
    for (int i = 0; i < archivosPorInstalacion; ++i) {
        const QString ruta = QStringLiteral("pack/parte%1.pck").arg(i);
        QDir().mkpath(nginx.raiz().ruta(QStringLiteral("pack")));
        banco::escribirAleatorio(nginx.raiz().ruta(ruta), porArchivo, quint64(i) + 1);
        urls.append(nginx.url().toString() + ruta);
    }
    banco::ejecutar(QStringLiteral(VELMORA_MANIFIESTO),
                    {QStringLiteral("--version"), QStringLiteral("1"), nginx.raiz().ruta(),
                     nginx.raiz().ruta(QStringLiteral("manifest_mac.txt"))});

    // The launcher reads launcher.cfg beside its executable: a copy of it with one.
    CarpetaTemporal programa;
    const QString launcher = programa.ruta(QStringLiteral("VELMORA"));
    if (!QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), launcher))
        return 1;
    QFile::setPermissions(launcher, QFile::permissions(launcher) | QFileDevice::ExeOwner);
    programa.escribir(QStringLiteral("launcher.cfg"), "url = " + nginx.url().toEncoded() + "\n");

    std::printf("install of %lld MiB in %d files, nginx on loopback (one worker process)\n",
                static_cast<long long>(instalacion >> 20), archivosPorInstalacion);
    std::printf("%8s %16s %12s %16s %12s %8s %16s %12s %8s\n", "clients", "launcher MiB/s", "p99 s",
                "curl MiB/s", "p99 s", "ratio", "curl+sync MiB/s", "p99 s", "ratio");
    for (const int n : clientes) {
        std::vector<std::unique_ptr<CarpetaTemporal>> carpetas;
        std::vector<std::pair<QStringList, QProcessEnvironment>> lanzadores, curls, sincronizados;
        for (int i = 0; i < n; ++i) {
            carpetas.push_back(std::make_unique<CarpetaTemporal>());
            const CarpetaTemporal& carpeta = *carpetas.back();
            QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
            entorno.insert(QStringLiteral("XDG_DATA_HOME"), carpeta.ruta(QStringLiteral("datos")));
            entorno.insert(QStringLiteral("XDG_STATE_HOME"),
                           carpeta.ruta(QStringLiteral("estado")));
            entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            lanzadores.push_back({{QStringLiteral("--actualizar")}, entorno});
            QStringList argumentos{QStringLiteral("-s"), QStringLiteral("--fail"),
                                   QStringLiteral("--create-dirs")};
            for (int f = 0; f < urls.size(); ++f)
                argumentos << QStringLiteral("-o")
                           << carpeta.ruta(QStringLiteral("curl/parte%1.pck").arg(f)) << urls[f];
            curls.push_back({argumentos, QProcessEnvironment::systemEnvironment()});
            // The launcher flushes every verified file to disk before its rename; curl does not.
            // The same fetch followed by sync of its files does the same for the disk.
            QStringList salidas;
            for (int f = 0; f < urls.size(); ++f)
                salidas << carpeta.ruta(QStringLiteral("curl/parte%1.pck").arg(f));
            sincronizados.push_back(
                {QStringList{QStringLiteral("-c"),
                             QStringLiteral("curl \"$@\" && sync ") + salidas.join(u' '),
                             QStringLiteral("sh")} +
                     argumentos,
                 QProcessEnvironment::systemEnvironment()});
        }
        const Resultado propio = correr(lanzadores, launcher, instalacion);
        const Resultado referencia = correr(curls, QStringLiteral("curl"), instalacion);
        const Resultado conSync = correr(sincronizados, QStringLiteral("sh"), instalacion);
        std::printf("%8d %16.0f %12.2f %16.0f %12.2f %8.2f %16.0f %12.2f %8.2f\n", n,
                    propio.agregadoMBs, propio.p99, referencia.agregadoMBs, referencia.p99,
                    propio.agregadoMBs / referencia.agregadoMBs, conSync.agregadoMBs, conSync.p99,
                    propio.agregadoMBs / conSync.agregadoMBs);
        std::fflush(stdout);
    }
    std::printf("goal: ratio >= 0.9 at 50 clients (launcher aggregate / curl aggregate); the "
                "second ratio is against curl followed by sync of its files\n");
    return 0;
}
