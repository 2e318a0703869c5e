/*
 * Drives the engine for a test: the two file helpers work below VELMORA/ in the temporary data
 * folder, while a run blocks in esperarTarea() until the engine's task has ended, rethrowing
 * whatever it threw.
 */
#include "entorno_motor.h"

#include "esperar_tarea.h"

void EntornoMotor::apuntarA(const QUrl& servidor) {
    estado.config.baseUrl = servidor.toString();
}

void EntornoMotor::actualizar(Reparar reparar) {
    esperarTarea(motor.actualizar(reparar));
}

QString EntornoMotor::instalar(const QString& ruta, const QByteArray& contenido) {
    return soporte.base().escribir(QStringLiteral("VELMORA/") + ruta, contenido);
}

QByteArray EntornoMotor::instalado(const QString& ruta) const {
    return soporte.base().leer(QStringLiteral("VELMORA/") + ruta);
}

QString EntornoMotor::ponerLauncher(const QByteArray& contenido) {
    return motor.autoactualizacion().ejecutableLauncher =
               app.escribir(QStringLiteral("VELMORA"), contenido);
}
