#include "update/motor/motor.h"

MotorActualizacion::MotorActualizacion(EstadoLauncher& estado, Reloj& reloj, ServicioHttp& http)
    : estado_(estado), reloj_(reloj), http_(http),
      integridad_(estado, [this](const Entrada& entrada) { return archivoComprobado(entrada); }),
      descargas_(estado, reloj, http, integridad_,
                 [this](const QString& ruta) { return rutaLocal(ruta); }) {
    connect(&descargas_, &FaseDescarga::suceso, this, &MotorActualizacion::suceso);
}

// The running launcher is checked for the launcher's entry, wherever it was installed.
QString MotorActualizacion::archivoComprobado(const Entrada& entrada) const {
    if (esLauncher(entrada) && !ejecutableLauncher.isEmpty())
        return ejecutableLauncher;
    return rutaLocal(entrada.ruta);
}
