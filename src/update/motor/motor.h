#pragma once

#include "base/plataforma.h"
#include "base/reloj.h"
#include "estado/estado.h"
#include "red/http.h"
#include "update/descarga/fase_descarga.h"
#include "update/integridad/comprobacion_integridad.h"
#include "update/manifiesto.h"
#include "update/relevo/relevo.h"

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

    // Self-replacement.

    /// Puts the verified executable nuevo in place of the running launcher in one rename,
    /// keeping the running one beside it (archivoAnterior) until the new one has proved itself.
    /// Throws when that cannot be done; the running executable is then unchanged.
    void reemplazarLauncher(const QString& nuevo);
    /// Puts the kept previous executable back in one rename.
    void restaurarLauncher();
    /// Deletes the kept previous executable.
    void descartarAnterior();
    /// In a launcher started by a replacement: tells the old instance that this one runs, waits
    /// for the hand-over to end and then deletes the kept previous executable itself, so that
    /// it goes also when the old instance died before it could. Elsewhere it does nothing.
    QCoro::Task<> asumirRelevo();
    QString archivoAnterior() const;
    /// The new instance that took over, once reemplazado() has been emitted.
    std::unique_ptr<Relevo> tomarRelevo() { return std::move(relevo_); }

    /// The running launcher's executable; empty when the platform reports none.
    QString ejecutableLauncher = defectoEjecutableLauncher();
    /// What this launcher lets go of for a new instance that needs it at its start (the data
    /// folder's lock, the window's channel): soltar runs just before the new instance starts,
    /// retomar once a refused one has been stopped and the previous executable is back; a
    /// retomar that throws ends the run in the failed state.
    struct Cesion {
        std::function<void()> soltar;
        std::function<void()> retomar;
    };
    QList<Cesion> cesiones;
    /// Starts a new launcher instance on trial; tests replace it.
    std::function<std::unique_ptr<Relevo>(const QString& programa, const QStringList& argumentos)>
        iniciarRelevo = ::iniciarRelevo;

    AnteJuegoAbierto anteJuegoAbierto = AnteJuegoAbierto::esperar;
    /// Whether the last run stopped because the game client was running (AnteJuegoAbierto::parar);
    /// nothing was replaced.
    bool paradoPorJuego() const { return paradoPorJuego_; }
    /// How often a waiting run looks again for the game client.
    static constexpr Milisegundos sondeoJuego{1000};

    static QString defectoEjecutableLauncher();

private:
    // Steps of the update run; their failures are thrown up to actualizar.
    QCoro::Task<> recorrer(Reparar reparar);
    /// Why the running launcher stays; nothing when a new instance took over.
    using SinRelevo = std::optional<QString>;
    QCoro::Task<SinRelevo> actualizarLauncher(Entrada entrada);
    QCoro::Task<SinRelevo> probarLauncherNuevo(Entrada entrada);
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
    bool paradoPorJuego_ = false;
    std::unique_ptr<Relevo> relevo_;
};
