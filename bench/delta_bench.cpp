// A delta update of one large file against zsync's own client, on the same change: three
// changed regions of 1 MiB and 4 KiB inserted near the start, control file by zsyncmake, nginx
// on loopback. The launcher's file download (control file, block search over the old copy,
// multipart ranges, assembly with SHA-256, flush, move) is timed against `zsync -i OLD URL` and
// against `openssl dgst -sha256` of the old file (the one pass over it the work needs). Prints
// the bytes each fetched, the ratios (goals: bytes <= zsync's, wall <= 1.0 x zsync's and
// <= 1.5 x openssl's) and the memory of the block table of a 4 GiB file (goal < 64 MiB). The
// delta is also timed alone, without the flush to disk that precedes the move, and against the
// disk's floor for the same work: `dd bs=1M conv=fsync` writing the new file's length, since
// every byte of the new file goes to the disk before it takes its name.
//
// The machine's own writes (the old copy put back before each round, other programs) make one
// run's figures vary by half: openssl and the launcher take turns for several rounds, each after
// a `sync` over a warm old copy, and the medians are compared.
//
// Arguments: the size in bytes (1 GiB by default), the rounds (5).

#include "banco.h"
#include "estado/estado.h"
#include "red/http.h"
#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "support/nginx.h"
#include "update/delta/buscador_bloques.h"
#include "update/delta/control_zsync.h"
#include "update/delta/delta.h"
#include "update/delta/tabla_bloques.h"
#include "update/integridad/hash_archivo.h"
#include "update/motor/motor.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 mib = 1 << 20;

/// The new file: the old one with 4 KiB inserted at 64 KiB and 1 MiB replaced at a quarter,
/// half and three quarters of its length.
void escribirNuevo(const QString& viejo, const QString& nuevo, qint64 largo) {
    QFile entrada(viejo);
    QFile salida(nuevo);
    if (!entrada.open(QIODevice::ReadOnly) || !salida.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(nuevo));
    QRandomGenerator generador(99);
    const auto aleatorio = [&](qint64 n) {
        QByteArray datos(n, Qt::Uninitialized);
        generador.fillRange(reinterpret_cast<quint32*>(datos.data()), n / 4);
        return datos;
    };
    const qint64 cambios[] = {largo / 4, largo / 2, largo * 3 / 4};
    qint64 hecho = 0;
    const auto copiarHasta = [&](qint64 hasta) {
        while (hecho < hasta) {
            const QByteArray trozo = entrada.read(std::min<qint64>(8 * mib, hasta - hecho));
            salida.write(trozo);
            hecho += trozo.size();
        }
    };
    copiarHasta(64 << 10);
    salida.write(aleatorio(4096));
    for (const qint64 cambio : cambios) {
        copiarHasta(cambio);
        salida.write(aleatorio(mib));
        entrada.seek(hecho + mib);
        hecho += mib;
    }
    copiarHasta(largo);
}

QString hashDe(const QString& archivo) {
    return hashArchivo(archivo).hash;
}

/// The delta alone (control file, search, ranges, assembly with its SHA-256) into the part file,
/// without the flush and move that follow it.
double medirDelta(const QUrl& base, const Entrada& entrada, const QString& viejo) {
    RelojReal reloj;
    ServicioHttp http;
    const QUrl url(base.toString() + entrada.remota);
    const QString parte = viejo + QStringLiteral(".part");
    const double tiempo = banco::mejorTiempo(1, [&] {
        if (!esperarTarea(
                bajarDelta(http, reloj, entrada, url, viejo, parte, nullptr, [](qint64) {})))
            qFatal("the delta did not complete");
    });
    QFile::remove(parte);
    QFile::remove(parte + QStringLiteral(".sha256"));
    return tiempo;
}

double medirLauncher(const QUrl& base, const Entrada& entrada, const QString& destino) {
    EstadoLauncher estado(Config{});
    estado.config.baseUrl = base.toString();
    RelojReal reloj;
    ServicioHttp http;
    MotorActualizacion motor(estado, reloj, http);
    return banco::mejorTiempo(1, [&] {
        try {
            esperarTarea(motor.descargas().bajar(entrada, destino));
        } catch (const std::exception& error) {
            qFatal("download failed: %s", error.what());
        }
    });
}

/// Resident memory of this process in bytes.
qint64 residente() {
    QFile estado(QStringLiteral("/proc/self/statm"));
    if (!estado.open(QIODevice::ReadOnly))
        return 0;
    return estado.readAll().split(' ').value(1).toLongLong() * 4096;
}

/// The block table of a 4 GiB file at zsyncmake's defaults (4096-byte blocks, 3 bytes of weak
/// and 5 of MD4 per block), with the search's record of where each block is.
void medirTabla() {
    const qint64 largo = 4LL << 30;
    const qint64 bloques = largo / 4096;
    QByteArray control = "zsync: 0.6.2\nBlocksize: 4096\nLength: " + QByteArray::number(largo) +
                         "\nHash-Lengths: 2,3,5\n\n";
    QByteArray registros(bloques * 8, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(registros.data()),
                                  registros.size() / 4);
    control += registros;
    registros = {};
    const qint64 antes = residente();
    {
        ControlZsync leido = leerControlZsync(control, largo);
        control = {};
        const TablaBloques tabla(std::move(leido));
        const OrigenBloques origen(tabla.bloques());
        const qint64 despues = residente();
        const double propio = double(tabla.bytesUsados() + bloques * 8) / mib;
        std::printf("block table 4 GiB   %.1f MiB (resident growth %.1f MiB; goal < 64 MiB)\n",
                    propio, double(despues - antes) / mib);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    iniciarOpenSsl();
    QCoreApplication app(argc, argv);
    const qint64 largo = banco::argumento(argc, argv, 1, 1LL << 30);
    const int rondas = int(std::max<qint64>(1, banco::argumento(argc, argv, 2, 5)));

    ServidorNginx nginx;
    if (!nginx.enMarcha())
        qFatal("nginx did not start: %s", nginx.registro().constData());
    CarpetaTemporal trabajo;
    const QString viejo = trabajo.ruta(QStringLiteral("viejo.pck"));
    banco::escribirAleatorio(viejo, largo, 2026);
    const QString publicado = nginx.raiz().escribir(QStringLiteral("pack/grande.pck"), {});
    escribirNuevo(viejo, publicado, largo);
    banco::shell(QStringLiteral("cd '%1' && zsyncmake -u grande.pck -o grande.pck.zsync grande.pck")
                     .arg(QFileInfo(publicado).absolutePath()));
    Entrada entrada;
    entrada.ruta = entrada.remota = QStringLiteral("pack/grande.pck");
    entrada.size = QFileInfo(publicado).size();
    entrada.hash = hashDe(publicado);
    const QByteArray objetivo = "/pack/grande.pck";
    const QString url = nginx.url().toString() + entrada.remota + QStringLiteral(".zsync");

    const auto cuerpo = [&] {
        return nginx.bytesEnviados(objetivo, 0, ServidorNginx::Bytes::cuerpo);
    };
    const qint64 antesZsync = nginx.bytesEnviados(objetivo);
    const qint64 cuerpoAntesZsync = cuerpo();
    const double zsync = banco::mejorTiempo(1, [&] {
        banco::shell(
            QStringLiteral("cd '%1' && env -u http_proxy zsync -q -i '%2' -o salida.pck '%3'")
                .arg(trabajo.ruta(), viejo, url));
    });
    const qint64 bytesZsync = nginx.bytesEnviados(objetivo) - antesZsync;
    const qint64 cuerpoZsync = cuerpo() - cuerpoAntesZsync;
    if (hashDe(trabajo.ruta(QStringLiteral("salida.pck"))) != entrada.hash)
        qFatal("zsync built another file");
    QFile::remove(trabajo.ruta(QStringLiteral("salida.pck")));

    const QString destino = trabajo.ruta(QStringLiteral("launcher/pack/grande.pck"));
    QDir().mkpath(QFileInfo(destino).absolutePath());
    std::vector<double> openssl;
    std::vector<double> escritura;
    std::vector<double> soloDelta;
    std::vector<double> launcher;
    qint64 bytesLauncher = 0;
    qint64 cuerpoLauncher = 0;
    for (int ronda = 1; ronda <= rondas; ++ronda) {
        // The same warm old copy for every contender, and nobody's writes still under way.
        banco::shell(QStringLiteral("cp '%1' '%2' && sync && cat '%1' '%2' > /dev/null")
                         .arg(viejo, destino));
        openssl.push_back(banco::mejorTiempo(1, [&] {
            banco::shell(QStringLiteral("openssl dgst -sha256 '%1' > /dev/null").arg(viejo));
        }));
        const QString copia = destino + QStringLiteral(".dd");
        escritura.push_back(banco::mejorTiempo(1, [&] {
            banco::shell(QStringLiteral("dd if='%1' of='%2' bs=1M conv=fsync status=none")
                             .arg(publicado, copia));
        }));
        QFile::remove(copia);
        banco::shell(QStringLiteral("sync"));
        soloDelta.push_back(medirDelta(nginx.url(), entrada, destino));
        const qint64 antesLauncher = nginx.bytesEnviados(objetivo);
        const qint64 cuerpoAntesLauncher = cuerpo();
        launcher.push_back(medirLauncher(nginx.url(), entrada, destino));
        bytesLauncher = nginx.bytesEnviados(objetivo) - antesLauncher;
        cuerpoLauncher = cuerpo() - cuerpoAntesLauncher;
        if (hashDe(destino) != entrada.hash)
            qFatal("the launcher built another file");
        std::printf("round %d             openssl %.2f s, dd %.2f s, delta without flush %.2f s, "
                    "launcher %.2f s\n",
                    ronda, openssl.back(), escritura.back(), soloDelta.back(), launcher.back());
    }
    const double medianaOpenssl = banco::mediana(openssl);
    const double medianaEscritura = banco::mediana(escritura);
    const double medianaDelta = banco::mediana(soloDelta);
    const double medianaLauncher = banco::mediana(launcher);

    std::printf("file                %.0f MiB, 3 x 1 MiB changed, 4 KiB inserted; medians of %d "
                "rounds\n",
                double(largo) / mib, rondas);
    std::printf("openssl dgst        wall %.2f s (old file)\n", medianaOpenssl);
    std::printf("dd conv=fsync       wall %.2f s (the new file's length, from the page cache)\n",
                medianaEscritura);
    std::printf("zsync -i OLD URL    wall %.2f s, %lld bytes of the file (%lld in bodies)\n", zsync,
                (long long)bytesZsync, (long long)cuerpoZsync);
    std::printf("launcher delta      wall %.2f s, %lld bytes of the file (%lld in bodies)\n",
                medianaLauncher, (long long)bytesLauncher, (long long)cuerpoLauncher);
    // Headers differ by the reply's "Connection: keep-alive" (zsync's connection closes).
    std::printf("ratio bytes         %.6f with headers, %.6f of bodies (launcher / zsync; goal "
                "<= 1.0)\n",
                double(bytesLauncher) / double(bytesZsync),
                double(cuerpoLauncher) / double(cuerpoZsync));
    std::printf("ratio wall zsync    %.2f (launcher / zsync; goal <= 1.0)\n",
                medianaLauncher / zsync);
    std::printf("ratio wall openssl  %.2f (launcher / openssl dgst; goal <= 1.5)\n",
                medianaLauncher / medianaOpenssl);
    std::printf("ratio wall dd       %.2f (launcher / the disk's flushed write of its bytes)\n",
                medianaLauncher / medianaEscritura);
    // The download flushes the part file to the disk before the move (a crash must not leave a
    // file that is not on the disk); that costs the disk's write speed, which no pass over data
    // in memory can beat. Without it:
    std::printf("delta without flush wall %.2f s, ratio %.2f to openssl dgst, %.2f to zsync\n",
                medianaDelta, medianaDelta / medianaOpenssl, medianaDelta / zsync);
    medirTabla();
    return 0;
}
