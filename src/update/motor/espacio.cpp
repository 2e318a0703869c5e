#include "base/error.h"
#include "base/suma.h"
#include "settings/soporte.h"
#include "update/motor/motor.h"
#include "update/transferencia/archivo_parte.h"

namespace {

QString megas(qint64 bytes) {
    return QString::asprintf("%.1f", double(bytes) / 1048576.0);
}

} // namespace

// What each pending entry still needs is its size less the bytes its part file already holds and
// will keep (bytesAprovechables applies the same rules as the download).
void MotorActualizacion::comprobarEspacio(const QList<Entrada>& pendientes) const {
    qint64 falta = 0;
    for (const Entrada& entrada : pendientes) {
        const qint64 presentes = bytesAprovechables(parteDe(rutaLocal(entrada.ruta)), entrada);
        falta = sumaSaturada(falta, std::max<qint64>(entrada.size - presentes, 0));
    }
    const QString carpeta = soporte();
    const std::optional<qint64> libre = consultarEspacio(carpeta);
    // A system that cannot tell is not a reason to stop: the writes report a full disk.
    if (!libre || *libre >= falta)
        return;
    throw ErrorLauncher(QStringLiteral("No hay espacio suficiente en el disco: la actualización "
                                       "necesita %1 MB y en %2 quedan %3 MB libres.")
                            .arg(megas(falta), carpeta, megas(*libre)));
}
