// The release check's quick form over many entries: `velmora-manifiesto --comprobar URL` of a
// release of 20,000 small files from nginx on loopback (one HEAD per file, eight connections),
// against `curl --parallel --parallel-max 8 --head -K CONFIG` of the same addresses. Prints both
// wall times, best of three, and their ratio (goal: the tool <= 1.5 times curl).
//   comprobar_rapido_bench [archivos]

#include "banco.h"
#include "support/carpeta_temporal.h"
#include "support/nginx.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int archivos = int(banco::argumento(argc, argv, 1, 20'000));
    ServidorNginx nginx;
    if (!nginx.enMarcha()) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.registro().constData());
        return 1;
    }
    const QString raiz = nginx.raiz().ruta();
    const QStringList rutas = banco::crearArbol(raiz, archivos, 200);
    banco::ejecutar(QStringLiteral(VELMORA_MANIFIESTO),
                    {QStringLiteral("--version"), QStringLiteral("1"), raiz,
                     raiz + QStringLiteral("/manifest_mac.txt")});

    CarpetaTemporal trabajo;
    QByteArray configuracion;
    for (const QString& ruta : rutas)
        configuracion +=
            "url = \"" + nginx.url().toEncoded() + ruta.toUtf8() + "\"\noutput = \"/dev/null\"\n";
    const QString lista = trabajo.escribir(QStringLiteral("curl.cfg"), configuracion);

    const double referencia = banco::mejorTiempo(3, [&] {
        banco::ejecutar(QStringLiteral("curl"),
                        {QStringLiteral("-s"), QStringLiteral("--fail"),
                         QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
                         QStringLiteral("8"), QStringLiteral("--head"), QStringLiteral("-K"),
                         lista});
    });
    const double nuestro = banco::mejorTiempo(3, [&] {
        banco::ejecutar(QStringLiteral(VELMORA_MANIFIESTO),
                        {QStringLiteral("--comprobar"), nginx.url().toString()});
    });
    std::printf("quick check of %d entries from nginx on loopback (shared machine)\n", archivos);
    std::printf("curl --parallel-max 8 --head   %.3f s\n", referencia);
    std::printf("velmora-manifiesto --comprobar %.3f s\n", nuestro);
    std::printf("time ratio tool / curl         %.2f (goal <= 1.5)\n", nuestro / referencia);
    return 0;
}
