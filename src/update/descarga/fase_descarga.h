#pragma once

#include "base/plataforma.h"
#include "base/reloj.h"
#include "estado/estado.h"
#include "red/http.h"
#include "update/integridad/comprobacion_integridad.h"
#include "update/manifiesto.h"
#include "update/transferencia/fuentes.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Avance;
class CierresEnLote;
class PartesAdelantadas;
class Ritmo;

/// The download phase of an update run, in three levels: the phase (descargar) takes the
/// pending files side by side in batches under one progress line, one bandwidth cap and one
/// list of sources; one file's download (bajar) brings one entry to its destination with its
/// retries, a delta first where an older copy lies there; one attempt (intento) fetches the rest
/// of the file into its part file once. A file takes its place only once its SHA-256 matches,
/// and the integrity check then records it.
class FaseDescarga : public QObject {
    Q_OBJECT

public:
    /// The local file of a manifest path.
    using RutaLocal = std::function<QString(const QString& ruta)>;

    FaseDescarga(EstadoLauncher& estado, Reloj& reloj, ServicioHttp& http,
                 ComprobacionIntegridad& integridad, RutaLocal rutaLocal);
    ~FaseDescarga() override;

    /// Throws ErrorLauncher when the data folder's file system has less room than the pending
    /// entries still need.
    void comprobarEspacio(const QList<Entrada>& pendientes) const;
    /// Brings every pending entry to its local file; up to `paralelas` at once. After a file
    /// fails for good no other starts; those under way finish and are kept. Throws the first
    /// failure.
    QCoro::Task<> descargar(QList<Entrada> pendientes);
    /// One file's download: brings the entry to destino through its part file, resuming and
    /// retrying; the file is replaced only once its SHA-256 matches. Progress counts this file.
    QCoro::Task<> bajar(Entrada entrada, QString destino);

    /// Free bytes of the file system holding a folder (the system's statvfs); tests replace it.
    std::function<std::optional<qint64>(const QString& carpeta)> consultarEspacio = espacioLibre;

signals:
    /// One line for the support log: an attempt, or a failed one with its cause and the wait.
    void suceso(QString texto);

private:
    struct Tanda;
    QCoro::Task<> descargarDeTanda(std::shared_ptr<Tanda> tanda);
    /// Places the verified files waiting in the batch, off the UI thread, and records them.
    QCoro::Task<> colocarLote(std::shared_ptr<Tanda> tanda);
    /// The file's download up to its verified part file, which it leaves for the caller to
    /// place (colocacion.h); nothing is replaced. True when the destination's folder is one the
    /// current phase made.
    QCoro::Task<bool> bajarAParte(Entrada entrada, QString destino);
    /// One attempt: true when the complete part file matches the entry's hash. sinParte: the
    /// part file is known not to exist.
    QCoro::Task<bool> intento(Entrada entrada, QUrl url, QString parte, bool sinParte);
    /// Creates the destination's folder; a folder standing where the file goes stops the
    /// download before any transfer. Throws ErrorLocal. True when the folder is one the current
    /// phase made: it holds only what the phase put there.
    bool prepararDestino(const QString& destino);
    /// Keeps the part files of the next files to start in a folder this phase made queued to
    /// be started ahead: none can be there yet.
    void adelantarPartes(const QString& carpeta);
    /// The progress callback of one attempt: into the phase's Avance while one runs, else into
    /// one of its own for this file alone.
    std::function<void(qint64)> avisoDeProgreso(const Entrada& entrada);
    /// The bandwidth cap, shared by every transfer; none without a limite.
    std::shared_ptr<Ritmo> ritmoDeDescargas();
    /// The sources of file downloads for the settings in use.
    Fuentes& fuentes();

    EstadoLauncher& estado_;
    Reloj& reloj_;
    ServicioHttp& http_;
    ComprobacionIntegridad& integridad_;
    RutaLocal rutaLocal_;
    Fuentes fuentes_{{}, {}};
    std::shared_ptr<Avance> avance_;
    /// The current phase's files, and its part files started ahead; none outside a phase.
    std::shared_ptr<Tanda> tanda_;
    std::unique_ptr<PartesAdelantadas> partes_;
    /// Where the current phase's small part files are closed; none with few transfers at once.
    std::shared_ptr<CierresEnLote> cierres_;
    std::shared_ptr<Ritmo> ritmo_;
    /// The folder made for the last file of the current phase; empty outside one.
    QString carpetaPreparada_;
    /// The folders the current phase created, where none was before.
    QSet<QString> carpetasNuevas_;
    /// Whether the current phase has already marked the data folder as holding part files.
    bool partesAnotadas_ = false;
    /// Whether a part file of the current phase named its version in a note.
    bool notasEscritas_ = false;
};

/// Makes a placed file usable: no quarantine mark, and the executable bit for programs (a
/// bundle's Contents/MacOS/ files and the launcher's own builds).
void prepararArchivo(const QString& ruta, const QString& archivo);
