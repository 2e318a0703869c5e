// One large file served by nginx on loopback, fetched through the launcher's file download (part
// file, running SHA-256, verification, move) and, in the same run, by
// `curl -s URL | tee FILE | openssl dgst -sha256`. Prints wall-clock and CPU times, their ratios
// (launcher / reference; goal ≤ 1.0) and the launcher's peak resident memory (goal < 64 MiB).
//
// Size: first argument or VELMORA_BENCH_BYTES, in bytes with an optional K, M or G suffix;
// 1 GiB by default.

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

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

struct Medida {
    double pared = 0;
    double cpu = 0;
};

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

double segundos(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double cpu(int quien) {
    rusage uso{};
    getrusage(quien, &uso);
    return segundos(uso.ru_utime) + segundos(uso.ru_stime);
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

    const double cpu0 = cpu(RUSAGE_SELF);
    const double pared0 = ahora();
    try {
        esperarTarea(motor.descargas().bajar(entrada, destino));
    } catch (const std::exception& error) {
        qFatal("download failed: %s", error.what());
    }
    return {ahora() - pared0, cpu(RUSAGE_SELF) - cpu0};
}

Medida medirReferencia(const QUrl& url, const QString& destino, const QString& hash) {
    const double cpu0 = cpu(RUSAGE_CHILDREN);
    const double pared0 = ahora();
    QProcess tuberia;
    tuberia.start(QStringLiteral("/bin/bash"),
                  {QStringLiteral("-c"), QStringLiteral("curl -s '%1' | tee '%2' | openssl dgst "
                                                        "-sha256")
                                             .arg(url.toString(), destino)});
    if (!tuberia.waitForFinished(-1) || tuberia.exitCode() != 0)
        qFatal("reference pipeline failed");
    const Medida medida{ahora() - pared0, cpu(RUSAGE_CHILDREN) - cpu0};
    if (!tuberia.readAllStandardOutput().contains(hash.toLatin1()))
        qFatal("reference pipeline gave another digest");
    return medida;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QByteArray argumento = argc > 1 ? QByteArray(argv[1]) : qgetenv("VELMORA_BENCH_BYTES");
    const qint64 tamano = argumento.isEmpty() ? 1LL << 30 : leerTamano(argumento);
    if (tamano <= 0) {
        std::fprintf(stderr, "usage: %s [bytes[K|M|G]]\n", argv[0]);
        return 2;
    }

    ServidorNginx nginx;
    if (!nginx.enMarcha())
        qFatal("nginx did not start: %s", nginx.registro().constData());
    CarpetaTemporal destinos;
    Entrada entrada;
    entrada.ruta = entrada.remota = QStringLiteral("pack/grande.pck");
    entrada.size = tamano;
    entrada.hash = crearArchivo(nginx.raiz().escribir(entrada.remota, {}), tamano);
    const QUrl url(nginx.url().toString() + entrada.remota);

    const Medida referencia =
        medirReferencia(url, destinos.ruta(QStringLiteral("curl.pck")), entrada.hash);
    QFile::remove(destinos.ruta(QStringLiteral("curl.pck")));
    const Medida launcher =
        medirLauncher(nginx.url(), entrada, destinos.ruta(QStringLiteral("launcher/grande.pck")));

    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    const double mib = double(tamano) / (1 << 20);
    std::printf("file                %.0f MiB\n", mib);
    std::printf("curl|tee|openssl    wall %.2f s (%.0f MiB/s)  cpu %.2f s\n", referencia.pared,
                mib / referencia.pared, referencia.cpu);
    std::printf("launcher bajar      wall %.2f s (%.0f MiB/s)  cpu %.2f s\n", launcher.pared,
                mib / launcher.pared, launcher.cpu);
    std::printf("ratio wall          %.2f (goal <= 1.0)\n", launcher.pared / referencia.pared);
    std::printf("ratio cpu           %.2f (goal <= 1.0)\n", launcher.cpu / referencia.cpu);
    std::printf("peak RSS            %.1f MiB (goal < 64 MiB)\n", double(uso.ru_maxrss) / 1024);
    return 0;
}
