/*
 * Holds a data folder through a lock on a file kept open. An open file means held; a closed one
 * with ocupado_ set means another process has it; closed with ocupado_ false means let go or not
 * lockable. Taking the lock can be repeated, which the handover to a new instance relies on.
 */
#include "app/bloqueo_datos.h"

#include "base/error.h"
#include "base/plataforma.h"
#include "update/motor/motor.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>

BloqueoDatos::BloqueoDatos(const QString& carpeta, Anotacion anotacion) : carpeta_(carpeta) {
    tomar();
    if (anotacion == Anotacion::alTomar)
        anotarDueno();
}

void BloqueoDatos::tomar() {
    ocupado_ = false;
    QDir().mkpath(carpeta_);
    // Not inherited: a game or a new launcher started from here must not hold the lock.
    if (archivo_.abrir(carpeta_ + QStringLiteral("/launcher.lock"),
                       ArchivoAbierto::Apertura::lecturaEscritura) != 0)
        return;
    // Closing after a failed lock keeps anotarDueno from overwriting the holder's id. Errors other
    // than EWOULDBLOCK do not count as occupied.
    if (const int numero = archivo_.bloquear()) {
        ocupado_ = numero == EWOULDBLOCK;
        archivo_.cerrar();
    }
}

void BloqueoDatos::anotarDueno() {
    if (!archivo_.abierto())
        return;
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    // Emptied first, or "99" written over "12345" would leave "45" on a second line.
    if (archivo_.truncar(0) == 0)
        archivo_.escribir(pid);
}

BloqueoDatos::~BloqueoDatos() {
    soltar();
}

void BloqueoDatos::soltar() {
    archivo_.cerrar();
}

QString BloqueoDatos::mensajeOcupado(const QString& carpeta) {
    return QStringLiteral("Otro launcher está usando esta instalación (%1).")
        .arg(QDir::toNativeSeparators(carpeta));
}

void BloqueoDatos::cederAlReemplazar(MotorActualizacion& motor) {
    // Both callbacks capture this object, so it must outlive their use by the motor.
    motor.autoactualizacion().cesiones.append({[this] { soltar(); },
                                               [this] {
                                                   tomar();
                                                   anotarDueno();
                                                   // Taken meanwhile by a launcher started in
                                                   // between.
                                                   if (ocupado_)
                                                       throw ErrorLauncher(
                                                           mensajeOcupado(carpeta_));
                                               }});
}
