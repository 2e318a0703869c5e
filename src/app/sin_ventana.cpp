#include "app/sin_ventana.h"

#include "app/bitacora.h"
#include "app/bloqueo_datos.h"
#include "app/bucle_qt.h"
#include "app/informe_json.h"
#include "app/linea_ordenes.h"
#include "base/texto.h"
#include "red/libcurl.h"
#include "settings/idioma.h"
#include "settings/juego_abierto.h"
#include "settings/soporte.h"
#include "update/motor/nucleo.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace {

enum Salida {
    lista = 0,
    fallida = 1,
    uso = 2,
    otroLauncher = BloqueoDatos::salidaOcupado,
    juegoEnMarcha = 5
};

bool esModo(const char* argumento) {
    return std::strcmp(argumento, "--actualizar") == 0 || std::strcmp(argumento, "--reparar") == 0;
}

// Standard output is flushed when the event loop is about to wait (vaciarAlEsperar): a check
// that reports thousands of cached entries in one turn then costs a write per buffer rather than
// one per line, and every line is still out as soon as the run waits for anything.
void escribir(std::FILE* salida, const QString& texto) {
    const QByteArray linea = texto.toUtf8();
    std::fwrite(linea.constData(), 1, size_t(linea.size()), salida);
    std::fputc('\n', salida);
    if (salida != stdout)
        std::fflush(salida);
}

void vaciarAlEsperar() {
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [] { std::fflush(stdout); });
}

/// Prints one line whenever the status or the detail text differs from the last line printed;
/// progress that changes only the percentage prints nothing.
class Informe {
public:
    explicit Informe(const EstadoLauncher& estado) : estado_(estado) {}

    void alRedibujar() {
        if (ultimo_ && ultimo_->first == estado_.estado && ultimo_->second == estado_.detalle)
            return;
        ultimo_.emplace(estado_.estado, estado_.detalle);
        // Fields quoted in the texts (a refused path) could hold bytes that drive the terminal
        // or split the line.
        escribir(stdout, escaparControles(estado_.estado) + u'\t' +
                             escaparControles(estado_.detalle) + u'\t' +
                             QString::number(estado_.porcentaje));
    }

private:
    const EstadoLauncher& estado_;
    std::optional<std::pair<QString, QString>> ultimo_;
};

// A launcher started by a replacement first tells the old one that it runs.
QCoro::Task<> anunciarYActualizar(NucleoLauncher& nucleo, Reparar reparar) {
    co_await nucleo.motor.autoactualizacion().asumirRelevo();
    co_await nucleo.motor.actualizar(reparar);
}

} // namespace

bool pideSinVentana(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (esModo(argv[i]))
            return true;
    }
    return false;
}

int ejecutarSinVentana(int argc, char* argv[]) {
    std::optional<BucleQt> bucle(std::in_place);
    QCoreApplication app(argc, argv);
    bucle.reset();
    vaciarAlEsperar();
    // The run's first wait is the manifest's request, which needs libcurl: loading it takes
    // longer than reading the settings and the lock, which go on meanwhile.
    cargaLibcurl();
    cargarIdiomaPlataforma();
    const auto opciones = leerOpcionesSinVentana(QCoreApplication::arguments());
    if (!opciones) {
        escribir(stderr, usoSinVentana());
        return uso;
    }
    if (!calcularSoporte()) {
        escribir(stderr, QStringLiteral("No se encuentra la carpeta de datos del usuario."));
        return fallida;
    }
    const Reparar reparar = opciones->reparar ? Reparar::si : Reparar::no;

    int salida = fallida;
    std::unique_ptr<Relevo> relevo;
    {
        NucleoLauncher nucleo;
        Registro registro(Registro::archivoPorDefecto());
        const Bitacora bitacora(registro, nucleo,
                                QCoreApplication::arguments().sliced(1).join(u' '));
        Informe informe(nucleo.estado);
        InformeJson informeJson(nucleo.estado, nucleo.reloj);
        QObject::connect(&nucleo.estado, &EstadoLauncher::cambiado, &app, [&] {
            if (!opciones->json)
                informe.alRedibujar();
            else if (const auto linea = informeJson.alRedibujar())
                escribir(stdout, QString::fromUtf8(*linea));
        });
        BloqueoDatos bloqueo(soporte());
        if (bloqueo.ocupado()) {
            nucleo.estado.ponerEstado(QStringLiteral("No se pudo actualizar"),
                                      BloqueoDatos::mensajeOcupado(soporte()), 0);
            return otroLauncher;
        }
        // A script cannot wait for a player to close the game: it learns at once, and nothing
        // is touched.
        if (juegoAbierto(nucleo.motor.ejecutableJuego())) {
            nucleo.estado.ponerEstado(estadoJuegoAbierto, detalleJuegoAbierto, 0);
            return juegoEnMarcha;
        }
        nucleo.motor.anteJuegoAbierto = AnteJuegoAbierto::parar;
        bloqueo.cederAlReemplazar(nucleo.motor);
        QObject::connect(&nucleo.motor, &MotorActualizacion::reemplazado, &app,
                         [] { QCoreApplication::exit(lista); });
        // Started from the event loop: a run that fails before its first wait must find the
        // loop running for its exit status to count.
        QTimer::singleShot(0, &app, [&nucleo, reparar] {
            QCoro::connect(anunciarYActualizar(nucleo, reparar), &nucleo.motor, [&nucleo] {
                if (nucleo.estado.fallo)
                    QCoreApplication::exit(fallida);
                else if (nucleo.motor.paradoPorJuego())
                    QCoreApplication::exit(juegoEnMarcha);
                else if (nucleo.estado.puedeJugar)
                    QCoreApplication::exit(lista);
                // Otherwise a new launcher took over; reemplazado() ends the loop.
            });
        });
        salida = app.exec();
        // End the hashing threads before the process ends rather than during its exit handlers.
        QThreadPool::globalInstance()->waitForDone();
        relevo = nucleo.motor.autoactualizacion().tomarRelevo();
    }
    if (!relevo)
        return salida;
    // This launcher has let go of the data folder: the new one runs the update on the same
    // output, and its status is the run's. Lines still buffered here go out before its lines.
    std::fflush(stdout);
    relevo->ceder();
    return relevo->esperarFin();
}
