#pragma once

#include "base/plataforma.h"
#include "base/reloj.h"
#include "estado/estado.h"
#include "red/http.h"
#include "update/descarga/fase_descarga.h"
#include "update/integridad/comprobacion_integridad.h"
#include "update/manifiesto.h"
#include "update/relevo/autoactualizacion.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

/// Whether an update run trusts the integrity cache (normal) or re-hashes every present file.
enum class Reparar : bool { no, si };

/// What a run does when the game client of the data folder runs as files are about to be
/// replaced under it: the window waits for the game's end, a headless run stops.
enum class AnteJuegoAbierto { esperar, parar };

/// The update engine: manifest download, integrity cache, file downloads, the update run and
/// the launcher's self-replacement. It runs on the UI thread without any widget and publishes
/// everything it does through the launcher state.
class MotorActualizacion : public QObject {
    Q_OBJECT

public:
    MotorActualizacion(EstadoLauncher& estado, Reloj& reloj, ServicioHttp& http);

    // Manifest download with retries.

    /// Fetches a text document, retrying up to five attempts with growing pauses; shows
    /// estadoReintento and a retry notice while retrying. Throws the last attempt's error.
    QCoro::Task<QString> bajarTexto(QUrl url, QString estadoReintento);
    /// The same, giving the body's bytes as received, held up to limite.
    QCoro::Task<QByteArray> bajarBytes(QUrl url, QString estadoReintento,
                                       LimiteCuerpo limite = limiteManifiesto());
    /// 64 MiB: far above any real manifest, far below what would strain the player's machine.
    static LimiteCuerpo limiteManifiesto();

    // Manifest signature.

    /// With keys configured, fetches url + ".minisig" with the manifest's retries and checks it
    /// against the manifest's bytes, the keys, the newest signature accepted before and the
    /// expiry; then records its time. Throws ErrorLauncher with the refusal. Without keys it
    /// does nothing.
    QCoro::Task<> comprobarFirma(QUrl url, QByteArray manifiesto);
    /// Holds the time of the newest manifest signature accepted, in seconds since 1970.
    QString archivoSello() const;

    /// The integrity check and its cache.
    ComprobacionIntegridad& integridad() { return integridad_; }

    /// The download phase, whose files the integrity check then vouches for.
    FaseDescarga& descargas() { return descargas_; }

    // Update run.

    /// One check-and-update run. Never throws: every failure ends in the failed state.
    QCoro::Task<> actualizar(Reparar reparar);
    QString rutaLocal(const QString& ruta) const;
    bool esLauncher(const Entrada& entrada) const;
    QString ejecutableJuego() const;

    /// The self-update: replacing the running launcher, its trial and hand-over.
    Autoactualizacion& autoactualizacion() { return autoactualizacion_; }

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
    ComprobacionIntegridad integridad_;
    FaseDescarga descargas_;
    Autoactualizacion autoactualizacion_;
    bool paradoPorJuego_ = false;
};
