// hashLocal on one large file (default 1 GiB) against `openssl dgst -sha256` of the same file,
// both from the page cache.
//   hash_local_bench [MiB]

#include "banco.h"
#include "support/carpeta_temporal.h"
#include "update/integridad/comprobacion_integridad.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

// Fills one temporary file with random bytes, then times openssl as a separate program and
// hashLocal inside this process over it, so only openssl's figure includes starting a program.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const qint64 bytes = banco::argumento(argc, argv, 1, 1024) << 20;
    CarpetaTemporal carpeta;
    const QString archivo = carpeta.ruta(QStringLiteral("grande.bin"));
    banco::escribirAleatorio(archivo, bytes, 7);

    EstadoLauncher estado(Config{});
    ComprobacionIntegridad integridad(estado, [](const Entrada&) { return QString(); });

    const double referencia = banco::mejorTiempo(3, [&] {
        banco::ejecutar(QStringLiteral("openssl"),
                        {QStringLiteral("dgst"), QStringLiteral("-sha256"), archivo});
    });
    const double nuestro = banco::mejorTiempo(3, [&] {
        // Emptied before each round, because the same path is hashed three times and a remembered
        // hash would make the best time that of a lookup.
        estado.cache.clear();
        QCoro::waitFor(integridad.hashLocal(QStringLiteral("grande.bin"), archivo));
    });

    // Decimal megabytes, unlike the MiB argument: 1024 MiB is 1073.7 MB, so 2 s prints as 537
    // MB/s.
    const double mb = double(bytes) / 1e6;
    std::printf("%lld MiB: hashLocal %.0f MB/s, openssl %.0f MB/s\n", bytes >> 20, mb / nuestro,
                mb / referencia);
    banco::informe("hashLocal vs openssl dgst -sha256", nuestro, referencia, ">= 0.9");
    return 0;
}
