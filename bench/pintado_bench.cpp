// Two figures of the launcher window:
//  1. one full paint of the view against a plain copy of its composed background into the
//     same image (the floor every paint pays), and their ratio;
//  2. the launcher's CPU use while it sits idle after a finished update (a real process against
//     nginx), against the goal of 0.5 % of one core: no timer may keep running.
#include "dibujo/fuentes.h"
#include "support/carpeta_temporal.h"
#include "support/nginx.h"
#include "ui/vista_launcher.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Times painting inside this process and idleness in a child process, and prints both. The
// painting part draws repeatedly into one image and compares medians. The idle part serves a
// one-file update from a local nginx, starts a copy of the launcher against it, learns from the
// saved cache that the update is done, and then takes two CPU readings about ten seconds apart.
// The parts share no state, and a failed idle part only prints a message, so main still returns 0.
template <typename F> double medianaMicros(int veces, F&& paso) {
    std::vector<double> tiempos;
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        paso();
        tiempos.push_back(reloj.nsecsElapsed() / 1000.0);
    }
    // Only the middle element has to be in its sorted place. For 300 runs that is index 150, the
    // upper of the two middle values. At least one run is required, as an empty vector has no
    // element to return.
    std::nth_element(tiempos.begin(), tiempos.begin() + veces / 2, tiempos.end());
    return tiempos[veces / 2];
}

void pintado() {
    Config config;
    config.siteUrl = QStringLiteral("https://velmora.example/");
    EstadoLauncher estado(config);
    estado.ocupado = false;
    estado.servidorConocido = true;
    estado.servidorOnline = true;
    // Agrees with the detail text below: 412.6 / 1231.5 is 33.5 %, shown as 34.
    estado.porcentaje = 34;
    estado.detalle = QStringLiteral("pack/root.pck  ·  412.6 / 1231.5 MB");
    for (int i = 0; i < 4; ++i) {
        estado.noticias.push_back({QStringLiteral("Noticia número %1 del servidor").arg(i),
                                   QStringLiteral("Evento"), QStringLiteral("1 dic"),
                                   QStringLiteral("https://velmora.example/%1").arg(i)});
    }
    VistaLauncher vista(estado);
    QImage destino(vista.size(), QImage::Format_ARGB32_Premultiplied);
    vista.render(&destino); // builds the composed background once

    const double vistaEntera = medianaMicros(300, [&] { vista.render(&destino); });
    const double copia = medianaMicros(300, [&] {
        QPainter p(&destino);
        // Source mode overwrites the target pixels instead of blending with them, which keeps this
        // a plain copy.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRectF(0, 0, 960, 440), vista.fondoCompuesto());
    });
    std::printf("pintado completo de la vista: %.0f µs (mediana de 300)\n", vistaEntera);
    std::printf("copia del fondo compuesto:    %.0f µs\n", copia);
    std::printf("razón vista / copia:          %.1f\n", vistaEntera / copia);
}

// Returns user plus system time in clock ticks, or -1 if the process's stat file cannot be opened.
qint64 tiempoCpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray texto = stat.readAll();
    // Fields after the command name, which sits between parentheses and may hold blanks.
    const QList<QByteArray> campos = texto.mid(texto.lastIndexOf(')') + 2).split(' ');
    // The list starts at the third field of stat, the state, so index 11 is field 14 and index 12
    // is field 15. A missing field counts as 0.
    return campos.value(11).toLongLong() + campos.value(12).toLongLong(); // utime + stime
}

void reposo(const QString& ejecutable) {
    ServidorNginx nginx;
    if (!nginx.enMarcha()) {
        std::printf("reposo: nginx no arranca, medición omitida\n");
        return;
    }
    const QByteArray juego(256 * 1024, 'v');
    nginx.raiz().escribir(QStringLiteral("parches/VELMORA.app/Contents/MacOS/VELMORA"), juego);
    // The hash serves twice: in the manifest it describes the served file, and later its presence
    // in the cache marks the end of the update. Hash and size must both come from the same bytes.
    const QByteArray hash = QCryptographicHash::hash(juego, QCryptographicHash::Sha256).toHex();
    nginx.raiz().escribir(QStringLiteral("parches/manifest_mac.txt"),
                          "#version\t1.0\n" + hash + '\t' + QByteArray::number(juego.size()) +
                              "\t\tVELMORA.app/Contents/MacOS/VELMORA\n");
    nginx.raiz().escribir(QStringLiteral("api/launcher"),
                          R"({"online":true,"players":3,"news":[]})");

    CarpetaTemporal carpeta;
    // A separate data folder, passed as XDG_DATA_HOME, keeps the run away from the user's own data
    // and starts it without a cache.
    CarpetaTemporal datos;
    const QString programa = carpeta.ruta(QStringLiteral("VELMORA"));
    QFile::copy(ejecutable, programa);
    QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    carpeta.escribir(QStringLiteral("launcher.cfg"),
                     "url = " + nginx.url().toEncoded() +
                         "parches/\nweb = " + nginx.url().toEncoded() + "\n");
    QProcess launcher;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    entorno.insert(QStringLiteral("XDG_DATA_HOME"), datos.ruta());
    launcher.setProcessEnvironment(entorno);
    launcher.start(programa, {});
    if (!launcher.waitForStarted()) {
        std::printf("reposo: el launcher no arranca\n");
        return;
    }
    // The run has ended once the installed game's hash is in the saved cache.
    const QString cache = datos.ruta(QStringLiteral("VELMORA/launcher.cache"));
    QDeadlineTimer limite(60000);
    bool terminada = false;
    // The file is opened afresh on each pass, and one that does not exist yet just means another
    // 100 ms wait.
    while (!terminada && !limite.hasExpired()) {
        QFile archivo(cache);
        terminada = archivo.open(QIODevice::ReadOnly) && archivo.readAll().contains(hash);
        if (!terminada)
            QThread::msleep(100);
    }
    if (!terminada)
        std::printf("reposo: la actualización no terminó en 60 s; se mide igualmente\n");
    // Leaves a second for work that follows the cache write, so that it stays out of the first
    // reading.
    QThread::sleep(1);
    const qint64 antes = tiempoCpuTicks(launcher.processId());
    QElapsedTimer reloj;
    reloj.start();
    QThread::sleep(10);
    const qint64 despues = tiempoCpuTicks(launcher.processId());
    const double segundos = reloj.nsecsElapsed() / 1e9;
    launcher.kill();
    launcher.waitForFinished();
    if (antes < 0 || despues < 0) {
        std::printf("reposo: el launcher terminó antes de medir\n");
        return;
    }
    // Ticks become seconds of CPU, then a share of the measured time. At 100 ticks per second, 5
    // ticks over 10 s are 0.05 s, or 0.5 %.
    const double cpu = (despues - antes) / double(sysconf(_SC_CLK_TCK)) / segundos * 100;
    std::printf(
        "CPU en reposo tras actualizar: %.2f %% de un núcleo en %.1f s (objetivo < 0.5 %%)\n", cpu,
        segundos);
}

} // namespace

int main(int argc, char* argv[]) {
    // Must run before QApplication is built, which picks its platform plugin from this variable. A
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    crearFuentes();
    pintado();
    reposo(QStringLiteral(VELMORA_EJECUTABLE));
    return 0;
}
