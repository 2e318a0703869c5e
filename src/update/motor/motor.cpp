/*
 * Builds the update engine and decides which path on disk stands for a manifest entry. Paths start
 * at the data folder, except that the launcher's own entry is checked against the running
 * executable when that is known. Collaborators receive these path rules as callbacks, and their
 * signals leave through the engine's own.
 */
#include "update/motor/motor.h"

#include "settings/soporte.h"

// The first callback reads autoactualizacion_, which is built last, so integridad_ must not call
// it during construction.
MotorActualizacion::MotorActualizacion(EstadoLauncher& estado, Reloj& reloj, ServicioHttp& http)
    : estado_(estado), reloj_(reloj), http_(http), textos_(estado, reloj, http),
      firma_(estado.config, reloj, textos_),
      integridad_(estado, [this](const Entrada& entrada) { return archivoComprobado(entrada); }),
      descargas_(estado, reloj, http, integridad_,
                 [this](const QString& ruta) { return rutaLocal(ruta); }),
      autoactualizacion_(estado, reloj) {
    connect(&textos_, &TextoRemoto::suceso, this, &MotorActualizacion::suceso);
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

// Joins the path as given, relying on leerManifiesto to refuse entries that could leave the data
// folder.
QString MotorActualizacion::rutaLocal(const QString& ruta) const {
    return soporte() + u'/' + ruta;
}

bool MotorActualizacion::esLauncher(const Entrada& entrada) const {
    static const QString rutaLauncher = QStringLiteral("launcher/") + nombreApp;
    return entrada.ruta == rutaLauncher;
}

QString MotorActualizacion::ejecutableJuego() const {
    return soporte() + u'/' + estado_.config.juego;
}
