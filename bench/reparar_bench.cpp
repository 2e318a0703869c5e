// A repair run (`VELMORA --reparar`) over an up-to-date tree (default 2 GiB in 2,000 files).
// Warm page cache: against `find | xargs -P<cores> openssl dgst -sha256` over the same files
// (goal: at most 2 times its time). Cold page cache (where this process may drop it, as root):
// against `find | xargs -P<cores> cat` (goal: at least 0.9 times its throughput). The manifest
// is read from a file URL, so only the checking is measured.
//   reparar_bench [archivos] [MiB por archivo]

#include "banco.h"
#include "instalacion.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {

bool vaciarCachePaginas() {
    ::sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2 && control.flush();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int archivos = int(banco::argumento(argc, argv, 1, 2000));
    const qint64 bytes = banco::argumento(argc, argv, 2, 1) << 20;
    banco::Instalacion instalacion(archivos, bytes);
    const QString nucleos = QString::number(QThread::idealThreadCount());
    const QString lista =
        QStringLiteral("find '%1' -type f -name '*.bin' -print0 | xargs -0 -n 20 -P %2 ")
            .arg(instalacion.juego(QStringLiteral("datos")), nucleos);

    banco::shell(lista + QStringLiteral("cat > /dev/null")); // warms the page cache
    const double openssl = banco::mejorTiempo(
        3, [&] { banco::shell(lista + QStringLiteral("openssl dgst -sha256 > /dev/null")); });
    const double caliente =
        banco::mejorTiempo(3, [&] { instalacion.ejecutar(QStringLiteral("--reparar")); });
    std::printf("%d files of %lld MiB, %s cores\n", archivos, bytes >> 20, qPrintable(nucleos));
    std::printf("warm: --reparar %.3f s, xargs -P%s openssl dgst %.3f s, ratio %.2f (goal <= 2)\n",
                caliente, qPrintable(nucleos), openssl, caliente / openssl);

    if (!vaciarCachePaginas()) {
        std::printf("cold: skipped (the page cache cannot be dropped here; run as root)\n");
        return 0;
    }
    const double frio =
        banco::mejorTiempo(1, [&] { instalacion.ejecutar(QStringLiteral("--reparar")); });
    vaciarCachePaginas();
    const double cat =
        banco::mejorTiempo(1, [&] { banco::shell(lista + QStringLiteral("cat > /dev/null")); });
    std::printf(
        "cold: --reparar %.3f s, xargs -P%s cat %.3f s, throughput ratio %.2f (goal >= 0.9)\n",
        frio, qPrintable(nucleos), cat, cat / frio);
    return 0;
}
