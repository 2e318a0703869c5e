// One large file served by nginx on loopback, fetched through the launcher's file download (part
// file, running SHA-256, verification, flush, move) and, in the same run, by two references: the
// disk's flushed write of the same bytes, `dd bs=1M conv=fsync` into the same folder (the floor:
// goal launcher / dd <= 1.3), and `curl -s URL | tee FILE | openssl dgst -sha256` (receiving and
// hashing without a flush). Each round runs all three, in turns; the figures are the medians of
// the rounds. Prints wall-clock and CPU times, their ratios and the launcher's peak resident
// memory (goal < 64 MiB for any size).
//
// Arguments: the size (or VELMORA_BENCH_BYTES), in bytes with an optional K, M or G suffix, 1 GiB
// by default; the number of rounds, 5 by default.

#include "banco.h"
#include "base/error.h"
#include "base/hex.h"
#include "base/resumen.h"
#include "estado/estado.h"
#include "red/http.h"
#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "support/nginx.h"
#include "update/motor/motor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using banco::mediana;
using banco::Medida;

qint64 leerTamano(QByteArray texto) {
    qint64 factor = 1;
    const char sufijo = texto.isEmpty() ? '\0' : char(std::toupper(texto.back()));
    if (sufijo == 'K' || sufijo == 'M' || sufijo == 'G') {
        factor = sufijo == 'K' ? 1LL << 10 : sufijo == 'M' ? 1LL << 20 : 1LL << 30;
        texto.chop(1);
    }
    bool bien = false;
    const qint64 valor = texto.toLongLong(&bien);
    return bien && valor > 0 ? valor * factor : 0;
}

double ahora() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Writes tamano pseudo-random bytes and answers their SHA-256 text.
QString crearArchivo(const QString& ruta, qint64 tamano) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(ruta));
    QByteArray bloque(1 << 20, Qt::Uninitialized);
    QRandomGenerator generador(2026);
    Resumen sha(Resumen::Algoritmo::sha256);
    for (qint64 hecho = 0; hecho < tamano;) {
        generador.fillRange(reinterpret_cast<quint32*>(bloque.data()), bloque.size() / 4);
        const qint64 trozo = std::min<qint64>(bloque.size(), tamano - hecho);
        if (archivo.write(bloque.constData(), trozo) != trozo)
            qFatal("cannot write %s", qPrintable(ruta));
        sha.agregar(QByteArrayView(bloque.constData(), trozo));
        hecho += trozo;
    }
    return hex(sha.terminar());
}

Medida medirLauncher(const QUrl& base, const Entrada& entrada, const QString& destino) {
    EstadoLauncher estado(Config{});
    estado.config.baseUrl = base.toString();
    RelojReal reloj;
    ServicioHttp http;
    MotorActualizacion motor(estado, reloj, http);

    const double cpu0 = banco::cpu(RUSAGE_SELF);
    const double pared0 = ahora();
    try {
        esperarTarea(motor.descargas().bajar(entrada, destino));
    } catch (const std::exception& error) {
        qFatal("download failed: %s", error.what());
    }
    return {ahora() - pared0, banco::cpu(RUSAGE_SELF) - cpu0};
}

Medida medirReferencia(const QUrl& url, const QString& destino, const QString& hash) {
    const double cpu0 = banco::cpu(RUSAGE_CHILDREN);
    const double pared0 = ahora();
    QProcess tuberia;
    tuberia.start(QStringLiteral("/bin/bash"),
                  {QStringLiteral("-c"), QStringLiteral("curl -s '%1' | tee '%2' | openssl dgst "
                                                        "-sha256")
                                             .arg(url.toString(), destino)});
    if (!tuberia.waitForFinished(-1) || tuberia.exitCode() != 0)
        qFatal("reference pipeline failed");
    const Medida medida{ahora() - pared0, banco::cpu(RUSAGE_CHILDREN) - cpu0};
    if (!tuberia.readAllStandardOutput().contains(hash.toLatin1()))
        qFatal("reference pipeline gave another digest");
    return medida;
}

/// The same bytes from the server's own copy (in the page cache) into destino, flushed.
Medida medirDd(const QString& origen, const QString& destino) {
    const double cpu0 = banco::cpu(RUSAGE_CHILDREN);
    const double pared0 = ahora();
    QProcess dd;
    dd.start(QStringLiteral("dd"), {QStringLiteral("if=") + origen, QStringLiteral("of=") + destino,
                                    QStringLiteral("bs=1M"), QStringLiteral("conv=fsync"),
                                    QStringLiteral("status=none")});
    if (!dd.waitForFinished(-1) || dd.exitStatus() != QProcess::NormalExit || dd.exitCode() != 0)
        qFatal("dd failed: %s", dd.readAllStandardError().constData());
    return {ahora() - pared0, banco::cpu(RUSAGE_CHILDREN) - cpu0};
}

/// Removes a copy and lets the file system finish with it (its dirty pages, the release of its
/// blocks) before the next program runs, which would otherwise pay for it.
void quitar(const QString& copia) {
    QFile::remove(copia);
    sync();
}

/// The median, then every round's wall time: a shared disk varies from one round to the next.
void imprimir(const char* nombre, const std::vector<Medida>& rondas, double mib) {
    const Medida medida = mediana(rondas);
    std::printf("%-19s wall %.2f s (%.0f MiB/s)  cpu %.2f s  rounds", nombre, medida.pared,
                mib / medida.pared, medida.cpu);
    for (const Medida& ronda : rondas)
        std::printf(" %.2f", ronda.pared);
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QByteArray argumento = argc > 1 ? QByteArray(argv[1]) : qgetenv("VELMORA_BENCH_BYTES");
    const qint64 tamano = argumento.isEmpty() ? 1LL << 30 : leerTamano(argumento);
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 5;
    if (tamano <= 0 || rondas <= 0) {
        std::fprintf(stderr, "usage: %s [bytes[K|M|G] [rounds]]\n", argv[0]);
        return 2;
    }

    ServidorNginx nginx;
    if (!nginx.enMarcha())
        qFatal("nginx did not start: %s", nginx.registro().constData());
    CarpetaTemporal destinos;
    Entrada entrada;
    entrada.ruta = entrada.remota = QStringLiteral("pack/grande.pck");
    entrada.size = tamano;
    const QString origen = nginx.raiz().escribir(entrada.remota, {});
    entrada.hash = crearArchivo(origen, tamano);
    const QUrl url(nginx.url().toString() + entrada.remota);
    const QString copiaCurl = destinos.ruta(QStringLiteral("curl.pck"));
    const QString copiaDd = destinos.ruta(QStringLiteral("dd.pck"));
    const QString copiaLauncher = destinos.ruta(QStringLiteral("launcher/grande.pck"));

    std::vector<Medida> dd, curl, launcher;
    for (int ronda = 0; ronda < rondas; ++ronda) {
        dd.push_back(medirDd(origen, copiaDd));
        quitar(copiaDd);
        curl.push_back(medirReferencia(url, copiaCurl, entrada.hash));
        quitar(copiaCurl);
        launcher.push_back(medirLauncher(nginx.url(), entrada, copiaLauncher));
        quitar(copiaLauncher);
    }
    const Medida medianaDd = mediana(dd);
    const Medida medianaCurl = mediana(curl);
    const Medida medianaLauncher = mediana(launcher);

    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    const double mib = double(tamano) / (1 << 20);
    std::printf("file                %.0f MiB, medians of %d rounds\n", mib, rondas);
    imprimir("dd conv=fsync", dd, mib);
    imprimir("curl|tee|openssl", curl, mib);
    imprimir("launcher bajar", launcher, mib);
    std::printf("ratio wall / dd     %.2f (goal <= 1.3)\n",
                medianaLauncher.pared / medianaDd.pared);
    std::printf("ratio wall / curl   %.2f (goal <= 1.0)\n",
                medianaLauncher.pared / medianaCurl.pared);
    std::printf("ratio cpu / curl    %.2f (goal <= 1.0)\n", medianaLauncher.cpu / medianaCurl.cpu);
    std::printf("peak RSS            %.1f MiB (goal < 64 MiB)\n", double(uso.ru_maxrss) / 1024);
    return 0;
}
