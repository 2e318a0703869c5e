// The manifest tool over a tree (default 2 GiB in 2,000 files) against
// find | xargs -P<cores> sha256sum over the same files.
//   manifiesto_bench [archivos] [MiB por archivo]

#include "banco.h"
#include "support/carpeta_temporal.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int archivos = int(banco::argumento(argc, argv, 1, 2000));
    const qint64 bytes = banco::argumento(argc, argv, 2, 1) << 20;
    CarpetaTemporal carpeta;
    const QString arbol = carpeta.ruta(QStringLiteral("arbol"));
    banco::crearArbol(arbol, archivos, bytes);
    const QString salida = carpeta.ruta(QStringLiteral("manifest.txt"));
    const int nucleos = QThread::idealThreadCount();

    // Both read from the page cache: the first pass of either warms it.
    banco::shell(QStringLiteral("cat -- $(find '%1' -type f) > /dev/null").arg(arbol));
    const double referencia = banco::mejorTiempo(3, [&] {
        banco::shell(QStringLiteral("find '%1' -type f -print0 | xargs -0 -P%2 -n64 sha256sum "
                                    "> /dev/null")
                         .arg(arbol)
                         .arg(nucleos));
    });
    const double nuestro = banco::mejorTiempo(3, [&] {
        banco::ejecutar(QStringLiteral(VELMORA_MANIFIESTO), {arbol, salida});
    });

    std::printf("%d files of %lld MiB, %d cores\n", archivos, bytes >> 20, nucleos);
    banco::informe("manifest tool vs find | xargs sha256sum", nuestro, referencia, "> 1");
    return 0;
}
