// The release check's whole form: `velmora-manifiesto --comprobar URL --completo` of a release of
// 2 GiB in 2,000 files of 1 MiB from nginx on loopback (every file fetched and hashed, eight
// connections, hashing on the thread pool), against `xargs -P8` of `curl URL | openssl dgst
// -sha256` over the same addresses. Prints both wall times, best of two with a warm page cache,
// and their ratio (goal: the tool <= 1.5 times the reference).
//   comprobar_completo_bench [archivos] [KiB por archivo]

#include "banco.h"
#include "support/carpeta_temporal.h"
#include "support/nginx.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int archivos = int(banco::argumento(argc, argv, 1, 2'000));
    const qint64 kib = banco::argumento(argc, argv, 2, 1024);
    ServidorNginx nginx;
    if (!nginx.enMarcha()) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.registro().constData());
        return 1;
    }
    const QString raiz = nginx.raiz().ruta();
    const QStringList rutas = banco::crearArbol(raiz, archivos, kib * 1024);
    banco::ejecutar(QStringLiteral(VELMORA_MANIFIESTO),
                    {QStringLiteral("--version"), QStringLiteral("1"), raiz,
                     raiz + QStringLiteral("/manifest_mac.txt")});

    CarpetaTemporal trabajo;
    QByteArray direcciones;
    for (const QString& ruta : rutas)
        direcciones += nginx.url().toEncoded() + ruta.toUtf8() + '\n';
    const QString lista = trabajo.escribir(QStringLiteral("urls.txt"), direcciones);

    const double referencia = banco::mejorTiempo(2, [&] {
        banco::shell(QStringLiteral("xargs -P8 -I{} sh -c 'curl -s {} | openssl dgst -sha256' "
                                    "< '%1' > /dev/null")
                         .arg(lista));
    });
    const double nuestro = banco::mejorTiempo(2, [&] {
        banco::ejecutar(
            QStringLiteral(VELMORA_MANIFIESTO),
            {QStringLiteral("--comprobar"), nginx.url().toString(), QStringLiteral("--completo")});
    });
    std::printf("whole check of %d files of %lld KiB from nginx on loopback (shared machine)\n",
                archivos, kib);
    std::printf("xargs -P8 curl | openssl       %.3f s\n", referencia);
    std::printf("velmora-manifiesto --completo  %.3f s\n", nuestro);
    std::printf("time ratio tool / reference    %.2f (goal <= 1.5)\n", nuestro / referencia);
    return 0;
}
