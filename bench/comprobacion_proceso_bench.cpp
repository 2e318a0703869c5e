// The routine check as a player's machine runs it: `VELMORA --actualizar` as a whole process over
// an installed, cached, up-to-date tree (default 100,000 files), its manifest fetched from nginx
// on loopback, against `find -printf` of every file's size and time. Prints both times, the ratio
// (goal <= 2) and the launcher's peak memory per entry (goal <= 600 bytes).
//   comprobacion_proceso_bench [archivos]

#include "banco.h"
#include "support/carpeta_temporal.h"
#include "support/nginx.h"

#include <QCoreApplication>

namespace {

struct Corrida {
    double segundos = 0;
    long picoKiB = 0;
};

/// Runs the launcher as its own child, so that its peak memory is its own.
Corrida correr(const QString& launcher, const QString& datos) {
    const banco::Hijo hijo = banco::correrHijo({launcher, QStringLiteral("--actualizar")},
                                               {"XDG_DATA_HOME=" + QFile::encodeName(datos)});
    return {hijo.segundos, hijo.picoKiB};
}

/// An installed, cached game of `archivos` files whose manifest nginx serves under its own name.
struct Juego {
    Juego(ServidorNginx& nginx, int archivos, const QString& manifiesto) {
        banco::crearArbol(juego(), archivos, 64);
        banco::ejecutar(QStringLiteral(VELMORA_MANIFIESTO),
                        {juego(), nginx.raiz().ruta(manifiesto)});
        QDir().mkpath(carpeta.ruta(QStringLiteral("app")));
        QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), launcher());
        carpeta.escribir(QStringLiteral("app/launcher.cfg"),
                         "url = " + nginx.url().toEncoded() +
                             "\nmanifiesto = " + manifiesto.toUtf8() + "\n");
        correr(launcher(), datos()); // hashes every file and fills the cache
    }
    QString juego() const { return carpeta.ruta(QStringLiteral("datos/VELMORA")); }
    QString datos() const { return carpeta.ruta(QStringLiteral("datos")); }
    QString launcher() const { return carpeta.ruta(QStringLiteral("app/VELMORA")); }

    CarpetaTemporal carpeta;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int archivos = int(banco::argumento(argc, argv, 1, 100000));
    ServidorNginx nginx;
    if (!nginx.enMarcha()) {
        std::fprintf(stderr, "nginx did not start: %s\n", nginx.registro().constData());
        return 1;
    }
    const Juego grande(nginx, archivos, QStringLiteral("manifest_mac.txt"));
    const Juego uno(nginx, 1, QStringLiteral("uno.txt"));
    const QString juego = grande.juego();
    const QString launcher = grande.launcher();
    const QString datos = grande.datos();

    const double referencia = banco::mejorTiempo(3, [&] {
        banco::shell(
            QStringLiteral("find '%1' -type f -printf '%s %T@\\n' > /dev/null").arg(juego));
    });
    Corrida mejor{1e300, 0};
    for (int i = 0; i < 3; ++i) {
        const Corrida corrida = correr(launcher, datos);
        mejor.segundos = std::min(mejor.segundos, corrida.segundos);
        mejor.picoKiB = std::max(mejor.picoKiB, corrida.picoKiB);
    }

    std::printf("%d cached entries: launcher %.3f s (%.2f us per entry), find -printf %.3f s\n",
                archivos, mejor.segundos, mejor.segundos / archivos * 1e6, referencia);
    std::printf("routine check vs find -printf: ratio %.2f (goal <= 2)\n",
                mejor.segundos / referencia);
    // What the process holds for one entry, beside what any run holds (libraries, Qt).
    const long base = correr(uno.launcher(), uno.datos()).picoKiB;
    std::printf("peak memory %.1f MiB (%.1f MiB for a game of one file): %.0f bytes per entry "
                "(goal <= 600)\n",
                double(mejor.picoKiB) / 1024, double(base) / 1024,
                double(mejor.picoKiB - base) * 1024 / archivos);
    return 0;
}
