// A routine check (every entry answered by the integrity cache) of an up-to-date tree
// (default 10,000 files) against a bare stat(2) of the same files. The run is measured whole,
// in process: manifest read from a file URL and parsed, cache loaded, every entry checked and
// reported, cache saved.
//   comprobacion_bench [archivos]

#include "banco.h"
#include "red/http.h"
#include "settings/soporte.h"
#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "update/motor/motor.h"

#include <QCoreApplication>

#include <sys/stat.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int archivos = int(banco::argumento(argc, argv, 1, 10000));
    SoporteTemporal soporte;
    const QStringList rutas = banco::crearArbol(soporte.ruta(QString()), archivos, 1024);
    CarpetaTemporal servidor;
    banco::ejecutar(QStringLiteral(VELMORA_MANIFIESTO),
                    {soporte.ruta(QString()), servidor.ruta(QStringLiteral("manifest_mac.txt"))});

    Config config;
    config.baseUrl = QUrl::fromLocalFile(servidor.ruta() + u'/').toString();
    EstadoLauncher estado(config);
    RelojReal reloj;
    ServicioHttp http;
    MotorActualizacion motor(estado, reloj, http);
    esperarTarea(motor.actualizar(Reparar::si)); // hashes everything and fills the cache
    if (estado.fallo) {
        std::fprintf(stderr, "the run failed: %s\n", qPrintable(estado.detalle));
        return 1;
    }

    QList<QByteArray> nombres;
    for (const QString& ruta : rutas)
        nombres.append(QFile::encodeName(motor.rutaLocal(ruta)));
    const double referencia = banco::mejorTiempo(5, [&] {
        struct stat datos {};
        for (const QByteArray& nombre : nombres)
            ::stat(nombre.constData(), &datos);
    });
    const double nuestro =
        banco::mejorTiempo(5, [&] { esperarTarea(motor.actualizar(Reparar::no)); });
    if (estado.detalle != QStringLiteral("El juego está actualizado.")) {
        std::fprintf(stderr, "unexpected end: %s\n", qPrintable(estado.detalle));
        return 1;
    }

    std::printf("%d files: check %.2f us per entry, stat %.2f us per entry\n", archivos,
                nuestro / archivos * 1e6, referencia / archivos * 1e6);
    std::printf("routine check vs stat: cost ratio %.2f (goal <= 3)\n", nuestro / referencia);
    return 0;
}
