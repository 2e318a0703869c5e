#include "update/integridad/hash_archivo.h"
#include "update/motor/motor.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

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
