#pragma once

#include "base/plataforma.h"
#include "base/reloj.h"
#include "estado/estado.h"
#include "red/http.h"
#include "update/descarga/fase_descarga.h"
#include "update/firma/comprobacion_firma.h"
#include "update/integridad/comprobacion_integridad.h"
#include "update/manifiesto.h"
#include "update/relevo/autoactualizacion.h"

#include <QCoro/QCoroTask>
#include <QObject>

/// Whether an update run trusts the integrity cache (normal) or re-hashes every present file.
enum class Reparar : bool { no, si };

/// What a run does when the game client of the data folder runs as files are about to be
/// replaced under it: the window waits for the game's end, a headless run stops.
enum class AnteJuegoAbierto { esperar, parar };

/// The update engine: the update run, in the order of its steps, over collaborators that each
/// own one of them (the manifest's download, its signature check, the integrity check, the
/// download phase, the self-update). It runs on the UI thread without any widget and publishes
/// everything it does through the launcher state.
class MotorActualizacion : public QObject {
    Q_OBJECT

public:
    MotorActualizacion(EstadoLauncher& estado, Reloj& reloj, ServicioHttp& http);

    /// The manifest's download with retries, and the documents fetched the same way.
    TextoRemoto& textos() { return textos_; }
    /// The manifest's signature check.
    ComprobacionFirma& firma() { return firma_; }
    /// The integrity check and its cache.
    ComprobacionIntegridad& integridad() { return integridad_; }
    /// The download phase, whose files the integrity check then vouches for.
    FaseDescarga& descargas() { return descargas_; }
    /// The self-update: replacing the running launcher, its trial and hand-over.
    Autoactualizacion& autoactualizacion() { return autoactualizacion_; }

    // Update run.

    /// One check-and-update run. Never throws: every failure ends in the failed state.
    QCoro::Task<> actualizar(Reparar reparar);
    QString rutaLocal(const QString& ruta) const;
    bool esLauncher(const Entrada& entrada) const;
    QString ejecutableJuego() const;

    AnteJuegoAbierto anteJuegoAbierto = AnteJuegoAbierto::esperar;
    /// Whether the last run stopped because the game client was running (AnteJuegoAbierto::parar);
    /// nothing was replaced.
    bool paradoPorJuego() const { return paradoPorJuego_; }
    /// How often a waiting run looks again for the game client.
    static constexpr Milisegundos sondeoJuego{1000};

private:
    // Steps of the update run; their failures are thrown up to actualizar.
    QCoro::Task<> recorrer(Reparar reparar);
    QCoro::Task<Autoactualizacion::SinRelevo> actualizarLauncher(Entrada entrada);
    QString archivoComprobado(const Entrada& entrada) const;
    void terminarListo(const Manifiesto& manifiesto, const QString& detalle);
    void terminarConFallo(const QString& descripcion);
    /// False when the game client runs and the run is to stop; with AnteJuegoAbierto::esperar
    /// it returns once the game has ended.
    QCoro::Task<bool> esperarAlJuego();
    void terminarPorJuego();

signals:
    /// The launcher has been replaced and the new instance has proved itself: this process
    /// should let go of the data folder, hand over (tomarRelevo) and end.
    void reemplazado();
    /// One line for the support log: an attempt, or a failed one with its cause and the wait.
    void suceso(QString texto);

private:
    EstadoLauncher& estado_;
    Reloj& reloj_;
    ServicioHttp& http_;
    TextoRemoto textos_;
    ComprobacionFirma firma_;
    ComprobacionIntegridad integridad_;
    FaseDescarga descargas_;
    Autoactualizacion autoactualizacion_;
    bool paradoPorJuego_ = false;
};
