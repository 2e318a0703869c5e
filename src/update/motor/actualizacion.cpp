#include "base/error.h"
#include "base/plataforma.h"
#include "base/texto.h"
#include "settings/juego_abierto.h"
#include "settings/soporte.h"
#include "update/integridad/hash_archivo.h"
#include "update/motor/motor.h"
#include "update/transferencia/limpieza_partes.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

QCoro::Task<> MotorActualizacion::actualizar(Reparar reparar) {
    estado_.ocupado = true;
    estado_.fallo = false;
    paradoPorJuego_ = false;
    estado_.avisar(Cambio::todo);
    std::optional<QString> error;
    try {
        co_await recorrer(reparar);
    } catch (const std::exception& fallo) {
        error = descripcion(fallo);
    }
    if (error)
        terminarConFallo(*error);
}

QCoro::Task<> MotorActualizacion::recorrer(Reparar reparar) {
    crearCarpeta(soporte());
    estado_.ponerEstado(QStringLiteral("Buscando actualizaciones…"), QString(), 0);
    const QUrl url = comoUrl(estado_.config.baseUrl + estado_.config.manifiesto);
    if (!url.isValid())
        throw ErrorLauncher(QStringLiteral("URL no válida"));
    // Neither the bytes nor the text are kept past the parse: a large manifest would hold its
    // memory all run long.
    Manifiesto manifiesto;
    {
        QString texto;
        {
            const QByteArray bytes =
                co_await textos_.bajarBytes(url, QStringLiteral("Buscando actualizaciones…"));
            co_await firma_.comprobar(url, bytes);
            texto = QString::fromUtf8(bytes);
        }
        manifiesto = leerManifiesto(texto);
    }
    if (reparar == Reparar::si) {
        integridad_.olvidarCache();
    } else {
        integridad_.cargarCache(manifiesto.entradas);
    }

    QList<Entrada> pendientes = co_await integridad_.comprobar(manifiesto.entradas);
    integridad_.guardarCacheSiCambio(manifiesto.entradas);
    // A new launcher goes first and alone: once it has taken over it checks the rest again.
    // Otherwise this launcher stays and updates the game itself.
    QString notaLauncher;
    const auto launcher =
        std::find_if(pendientes.begin(), pendientes.end(),
                     [this](const Entrada& entrada) { return esLauncher(entrada); });
    if (launcher != pendientes.end()) {
        const Autoactualizacion::SinRelevo motivo = co_await actualizarLauncher(*launcher);
        if (!motivo)
            co_return;
        notaLauncher = u' ' + *motivo;
        pendientes.erase(launcher);
    }
    if (pendientes.isEmpty()) {
        limpiarPartesAnotadas(soporte(), manifiesto.entradas);
        terminarListo(manifiesto, QStringLiteral("El juego está actualizado.") + notaLauncher);
        co_return;
    }
    // The game's files are replaced only while the game is closed: a running client would read
    // a half-updated installation. The check comes last, so a game started during a long check
    // phase is seen too.
    if (!co_await esperarAlJuego()) {
        terminarPorJuego();
        co_return;
    }
    descargas_.comprobarEspacio(pendientes);
    co_await descargas_.descargar(pendientes);
    limpiarPartesAnotadas(soporte(), manifiesto.entradas);
    terminarListo(manifiesto, QStringLiteral("%1 archivos actualizados.").arg(pendientes.size()) +
                                  notaLauncher);
}

QCoro::Task<Autoactualizacion::SinRelevo> MotorActualizacion::actualizarLauncher(Entrada entrada) {
    if (Autoactualizacion::SinRelevo motivo = Autoactualizacion::rechazada(entrada.hash))
        co_return motivo;
    estado_.ponerEstado(QStringLiteral("Actualizando el launcher…"), QString(), 0);
    // Fetched into the data folder, never straight over the running executable. A copy left
    // there by a run that could not replace the launcher is not fetched again.
    const QString descargado = rutaLocal(entrada.ruta);
    const HashArchivo yaBajado =
        co_await QtConcurrent::run(QThreadPool::globalInstance(), hashArchivo, descargado);
    if (yaBajado.hash != entrada.hash) {
        descargas_.comprobarEspacio({entrada});
        co_await descargas_.bajar(entrada, descargado);
    }
    co_return co_await autoactualizacion_.instalar(entrada.hash, descargado);
}

void MotorActualizacion::terminarListo(const Manifiesto& manifiesto, const QString& detalle) {
    integridad_.guardarCacheSiCambio(manifiesto.entradas);
    estado_.versionInstalada = manifiesto.version;
    estado_.puedeJugar = true;
    estado_.ponerEstado(QStringLiteral("¡Listo para jugar!"), detalle, 100);
    estado_.ocupado = false;
    estado_.avisar(Cambio::todo);
}

QCoro::Task<bool> MotorActualizacion::esperarAlJuego() {
    if (!juegoAbierto(ejecutableJuego()))
        co_return true;
    estado_.ponerEstado(estadoJuegoAbierto, detalleJuegoAbierto, std::nullopt);
    if (anteJuegoAbierto == AnteJuegoAbierto::parar)
        co_return false;
    do {
        co_await reloj_.esperar(sondeoJuego);
    } while (juegoAbierto(ejecutableJuego()));
    estado_.ponerEstado(QStringLiteral("Descargando actualización…"), QString(), std::nullopt);
    co_return true;
}

// Nothing was replaced; the cache of the check phase is on disk already.
void MotorActualizacion::terminarPorJuego() {
    paradoPorJuego_ = true;
    estado_.ocupado = false;
    estado_.avisar(Cambio::todo);
}

// The cache is not saved here: hashes of files fetched before the failure reach the disk with
// the next successful run.
void MotorActualizacion::terminarConFallo(const QString& descripcion) {
    estado_.fallo = true;
    estado_.puedeJugar = QFileInfo::exists(ejecutableJuego());
    estado_.ponerEstado(QStringLiteral("No se pudo actualizar"), descripcion, estado_.porcentaje);
    estado_.ocupado = false;
    estado_.avisar(Cambio::todo);
}
