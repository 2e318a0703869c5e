#include "update/motor/motor.h"

MotorActualizacion::MotorActualizacion(EstadoLauncher& estado, Reloj& reloj, ServicioHttp& http)
    : estado_(estado), reloj_(reloj), http_(http),
      integridad_(estado, [this](const Entrada& entrada) { return archivoComprobado(entrada); }),
      descargas_(estado, reloj, http, integridad_,
                 [this](const QString& ruta) { return rutaLocal(ruta); }),
      autoactualizacion_(estado, reloj) {
    connect(&descargas_, &FaseDescarga::suceso, this, &MotorActualizacion::suceso);
    connect(&autoactualizacion_, &Autoactualizacion::reemplazado, this,
            &MotorActualizacion::reemplazado);
}

// The running launcher is checked for the launcher's entry, wherever it was installed.
QString MotorActualizacion::archivoComprobado(const Entrada& entrada) const {
    const QString& ejecutable = autoactualizacion_.ejecutableLauncher;
    if (esLauncher(entrada) && !ejecutable.isEmpty())
        return ejecutable;
    return rutaLocal(entrada.ruta);
}
