// A repair run (`VELMORA --reparar`) over an up-to-date tree (default 2 GiB in 2,000 files)
// against `openssl dgst -sha256` over the same files. The manifest is read from a file URL,
// so only the checking is measured.
//   reparar_bench [archivos] [MiB por archivo]

#include "banco.h"
#include "instalacion.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int archivos = int(banco::argumento(argc, argv, 1, 2000));
    const qint64 bytes = banco::argumento(argc, argv, 2, 1) << 20;
    banco::Instalacion instalacion(archivos, bytes);

    QStringList orden{QStringLiteral("dgst"), QStringLiteral("-sha256")};
    for (const QString& ruta : instalacion.rutas)
        orden.append(instalacion.juego(ruta));
    banco::ejecutar(QStringLiteral("openssl"), orden); // warms the page cache
    const double referencia =
        banco::mejorTiempo(3, [&] { banco::ejecutar(QStringLiteral("openssl"), orden); });
    const double nuestro =
        banco::mejorTiempo(3, [&] { instalacion.ejecutar(QStringLiteral("--reparar")); });

    std::printf("%d files of %lld MiB\n", archivos, bytes >> 20);
    banco::informe("--reparar vs openssl dgst -sha256", nuestro, referencia, ">= 0.9");
    return 0;
}
