// Start-up: the launcher's first painted frame on an X server (Xvfb) against a bare Qt window of
// the same size, both timed from fork to their first frame by one preloaded hook
// (primer_cuadro); and `VELMORA --captura` as a whole process against the bare widget rendered
// and saved as PNG. Alternating runs, medians; prints both ratios (goals: first frame <= 1.5
// times the bare window, capture <= 2 times the bare PNG).
//   arranque_bench [runs]

#include "banco.h"
#include "support/carpeta_temporal.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <vector>

namespace {

/// Runs a program with extra environment; milliseconds from fork to the first frame the hook
/// recorded (cuadro), or to its exit when cuadro is empty.
double correr(const QStringList& orden, const QList<QByteArray>& entorno, const QString& cuadro) {
    if (!cuadro.isEmpty())
        QFile::remove(cuadro);
    const banco::Hijo hijo = banco::correrHijo(orden, entorno, true);
    if (cuadro.isEmpty())
        return hijo.segundos * 1e3;
    QFile archivo(cuadro);
    if (!archivo.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s painted no frame\n", qPrintable(orden[0]));
        std::exit(1);
    }
    return double(archivo.readAll().trimmed().toLongLong() - hijo.inicioNs) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int vueltas = int(banco::argumento(argc, argv, 1, 15));

    // Without -noreset the server starts over whenever its last client leaves, running xkbcomp
    // again (10 to 15 ms of its time): the program started next, always the launcher, found it
    // busy. A desktop's server keeps other clients and never does that between two programs.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    while (xvfb.waitForStarted(10'000) && !xvfb.canReadLine() && xvfb.waitForReadyRead(10'000)) {
    }
    const QByteArray pantalla = ":" + xvfb.readLine().trimmed();
    if (pantalla == ":")
        qFatal("Xvfb did not start");

    // A launcher of its own whose servers refuse at once: the start-up alone is measured.
    CarpetaTemporal carpeta;
    QDir().mkpath(carpeta.ruta(QStringLiteral("app")));
    const QString launcher = carpeta.ruta(QStringLiteral("app/VELMORA"));
    QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), launcher);
    carpeta.escribir(QStringLiteral("app/launcher.cfg"), "url = http://127.0.0.1:9/\n");
    const QString cuadro = carpeta.ruta(QStringLiteral("cuadro"));
    const QString png = carpeta.ruta(QStringLiteral("captura.png"));
    const QList<QByteArray> ventana = {
        "DISPLAY=" + pantalla,
        "QT_QPA_PLATFORM=xcb",
        "LD_PRELOAD=" VELMORA_PRIMER_CUADRO,
        "PRIMER_CUADRO=" + cuadro.toUtf8(),
        "XDG_DATA_HOME=" + carpeta.ruta(QStringLiteral("datos")).toUtf8(),
        "XDG_STATE_HOME=" + carpeta.ruta(QStringLiteral("estado")).toUtf8()};
    const QList<QByteArray> sinPantalla = {
        "DISPLAY=", "QT_QPA_PLATFORM=offscreen",
        "XDG_DATA_HOME=" + carpeta.ruta(QStringLiteral("datos")).toUtf8(),
        "XDG_STATE_HOME=" + carpeta.ruta(QStringLiteral("estado")).toUtf8()};
    const QString desnuda = QStringLiteral(VELMORA_VENTANA_DESNUDA);

    std::vector<double> cuadroDesnuda, cuadroLauncher, pngDesnuda, captura;
    // One run of each first, uncounted: the page cache then holds both programs' libraries.
    for (int vuelta = -1; vuelta < vueltas; ++vuelta) {
        const double a = correr({desnuda}, ventana, cuadro);
        const double b = correr({launcher}, ventana, cuadro);
        const double c = correr({desnuda, QStringLiteral("--png"), png}, sinPantalla, {});
        const double d = correr({launcher, QStringLiteral("--captura"), png}, sinPantalla, {});
        if (vuelta < 0)
            continue;
        cuadroDesnuda.push_back(a);
        cuadroLauncher.push_back(b);
        pngDesnuda.push_back(c);
        captura.push_back(d);
    }
    xvfb.terminate();
    xvfb.waitForFinished();

    std::printf("%d alternating runs, medians (machine shared: figures vary between runs)\n",
                vueltas);
    std::printf("bare Qt window, first frame     %6.1f ms\n", banco::mediana(cuadroDesnuda));
    std::printf("launcher window, first frame    %6.1f ms\n", banco::mediana(cuadroLauncher));
    std::printf("ratio first frame               %6.2f (goal <= 1.5)\n",
                banco::mediana(cuadroLauncher) / banco::mediana(cuadroDesnuda));
    std::printf("bare Qt widget saved as PNG     %6.1f ms\n", banco::mediana(pngDesnuda));
    std::printf("launcher --captura              %6.1f ms\n", banco::mediana(captura));
    std::printf("ratio capture                   %6.2f (goal <= 2)\n",
                banco::mediana(captura) / banco::mediana(pngDesnuda));
    return 0;
}
