#include "update/relevo/autoactualizacion.h"

#include "base/error.h"
#include "update/relevo/aviso_relevo.h"
#include "update/relevo/rechazos.h"

#include <QCoreApplication>

namespace {

QString noActualizado(const QString& motivo) {
    return QStringLiteral("No se pudo actualizar el launcher: %1.").arg(motivo);
}

} // namespace

Autoactualizacion::Autoactualizacion(EstadoLauncher& estado, Reloj& reloj)
    : estado_(estado), reloj_(reloj) {}

Autoactualizacion::SinRelevo Autoactualizacion::rechazada(const QString& hash) {
    if (!rechazoVigente(hash))
        return std::nullopt;
    return noActualizado(QStringLiteral("la versión publicada no arrancó en este equipo"));
}

QCoro::Task<Autoactualizacion::SinRelevo> Autoactualizacion::instalar(QString hash, QString nuevo) {
    try {
        reemplazarLauncher(nuevo);
    } catch (const std::exception& error) {
        // A launcher this process cannot replace must not keep the game from updating.
        co_return noActualizado(descripcion(error));
    }
    co_return co_await probar(hash);
}

QCoro::Task<> Autoactualizacion::asumirRelevo() {
    // Once the hand-over is over nothing puts the previous executable back: the old instance
    // does that only for a new one that it has stopped first.
    // Awaited outside the condition: built by GCC 12 with the co_await inside the if, the end
    // of anunciarVida resumed a freed frame and the new instance crashed after the hand-over.
    const bool trasRelevo = co_await anunciarVida(reloj_);
    if (trasRelevo)
        descartarAnterior();
}

QCoro::Task<Autoactualizacion::SinRelevo> Autoactualizacion::probar(QString hash) {
    estado_.ponerEstado(std::nullopt, QStringLiteral("Arrancando la versión nueva…"), std::nullopt);
    for (const Cesion& cesion : cesiones)
        cesion.soltar();
    std::unique_ptr<Relevo> relevo =
        iniciarRelevo(ejecutableLauncher, QCoreApplication::arguments().mid(1));
    const Veredicto veredicto = co_await relevo->esperarVida(reloj_, plazoRelevo);
    if (veredicto.tipo == Veredicto::Tipo::vive) {
        descartarAnterior();
        relevo_ = std::move(relevo);
        estado_.ocupado = false;
        estado_.avisar(Cambio::todo);
        // Queued: the run finishes its step before the process is asked to end.
        QMetaObject::invokeMethod(this, &Autoactualizacion::reemplazado, Qt::QueuedConnection);
        co_return std::nullopt;
    }
    relevo->detener();
    restaurarLauncher();
    // Recorded first: a folder that cannot be taken back ends the run, but the build stays
    // refused all the same.
    if (veredicto.tipo == Veredicto::Tipo::rechazada)
        anotarRechazo(hash);
    for (auto cesion = cesiones.crbegin(); cesion != cesiones.crend(); ++cesion)
        cesion->retomar();
    co_return noActualizado(QStringLiteral("la versión nueva ") + veredicto.causa);
}
