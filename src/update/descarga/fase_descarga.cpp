#include "update/descarga/fase_descarga.h"

#include "base/error.h"
#include "base/suma.h"
#include "settings/soporte.h"
#include "update/transferencia/archivo_parte.h"
#include "update/transferencia/avance.h"
#include "update/transferencia/cierres_en_lote.h"
#include "update/transferencia/colocacion.h"
#include "update/transferencia/partes_adelantadas.h"
#include "update/transferencia/ritmo.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace {

// Qt 6.4 opens at most six HTTP/1.1 connections to one server and queues further requests
// inside itself, where their wait for a free connection would count against the stall watchdog
// of the transfer waiting there.
constexpr qsizetype conexionesPorServidor = 6;

// Verified files wait for their placement until this many are ready, or this many bytes, or no
// file is left to start: their flushes then share the file system's commits. A crash meanwhile
// costs re-reading their part files, never fetching them again. With 64 files, the commits of
// an install of many small files took an eighth more of its CPU than with 256.
constexpr qsizetype loteArchivos = 256;
constexpr qint64 loteBytes = 64 << 20;

QString megas(qint64 bytes) {
    return QString::asprintf("%.1f", double(bytes) / 1048576.0);
}

} // namespace

/// The files of one download phase, taken in manifest order by up to paralelas transfers.
struct FaseDescarga::Tanda {
    QList<Entrada> pendientes;
    qint64 totalGeneral = 0;
    qsizetype siguiente = 0;
    /// The folder whose next part files are started ahead, and the files looked at for it.
    QString carpetaAdelantada;
    qsizetype adelantadas = 0;
    /// The first file that failed for good: no file starts after it.
    std::exception_ptr fallo;
    /// Verified files waiting for their placement, and their entries.
    QList<Colocacion> lote;
    QList<Entrada> entradasLote;
    qint64 bytesLote = 0;
    /// Placements under way: the transfer that filled a batch goes on to its next file.
    std::vector<QCoro::Task<>> colocaciones;
};

FaseDescarga::FaseDescarga(EstadoLauncher& estado, Reloj& reloj, ServicioHttp& http,
                           ComprobacionIntegridad& integridad, RutaLocal rutaLocal)
    : estado_(estado), reloj_(reloj), http_(http), integridad_(integridad),
      rutaLocal_(std::move(rutaLocal)) {}

FaseDescarga::~FaseDescarga() = default;

// What each pending entry still needs is its size less the bytes its part file already holds and
// will keep (bytesAprovechables applies the same rules as the download).
void FaseDescarga::comprobarEspacio(const QList<Entrada>& pendientes) const {
    qint64 falta = 0;
    LectorMarcas lector;
    for (const Entrada& entrada : pendientes) {
        const QString parte = parteDe(rutaLocal_(entrada.ruta));
        const qint64 presentes = bytesAprovechables(parte, entrada, lector.marca(parte));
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

QCoro::Task<> FaseDescarga::descargar(QList<Entrada> pendientes) {
    auto tanda = std::make_shared<Tanda>();
    for (const Entrada& entrada : pendientes)
        tanda->totalGeneral = sumaSaturada(tanda->totalGeneral, entrada.size);
    // The manifest lists each file once (see leerManifiesto), so no two transfers share a part
    // file.
    const qsizetype cuantas = std::clamp<qsizetype>(
        estado_.config.paralelas, 1, std::min(conexionesPorServidor, pendientes.size()));
    tanda->pendientes = std::move(pendientes);
    avance_ = std::make_shared<Avance>(estado_, reloj_, tanda->totalGeneral);
    tanda_ = tanda;
    partes_ = std::make_unique<PartesAdelantadas>();
    // Half of the transfers may wait for their close while the others keep the event loop busy;
    // with fewer than four, closes would mostly go one by one, which costs more than the work.
    if (cuantas >= 4)
        cierres_ = std::make_shared<CierresEnLote>(int(cuantas / 2));
    carpetaPreparada_.clear();
    carpetasNuevas_.clear();
    partesAnotadas_ = false;
    notasEscritas_ = false;
    if (estado_.config.limite > 0)
        ritmo_ = std::make_shared<Ritmo>(estado_.config.limite, reloj_);

    std::vector<QCoro::Task<>> transferencias;
    for (qsizetype i = 0; i < cuantas; ++i)
        transferencias.push_back(descargarDeTanda(tanda));
    // They run side by side from their start; waiting for each in turn waits for them all.
    for (QCoro::Task<>& transferencia : transferencias)
        co_await std::move(transferencia);
    tanda->colocaciones.push_back(colocarLote(tanda));
    for (QCoro::Task<>& colocacion : tanda->colocaciones)
        co_await std::move(colocacion);
    avance_.reset();
    tanda_.reset();
    partes_.reset();
    cierres_.reset();
    ritmo_.reset();
    carpetaPreparada_.clear();
    carpetasNuevas_.clear();
    partesAnotadas_ = false;
    notasEscritas_ = false;
    if (tanda->fallo)
        std::rethrow_exception(tanda->fallo);
}

// Files of one folder follow each other in the manifest: the run after the file that made the
// folder is queued, a window ahead of the files started, so that a folder of many thousands
// holds no more than that in memory.
void FaseDescarga::adelantarPartes(const QString& carpeta) {
    if (!tanda_)
        return;
    Tanda& tanda = *tanda_;
    if (carpeta != tanda.carpetaAdelantada) {
        tanda.carpetaAdelantada = carpeta;
        tanda.adelantadas = tanda.siguiente;
    }
    const qsizetype hasta =
        std::min(tanda.pendientes.size(), tanda.siguiente + 2 * PartesAdelantadas::adelanto);
    for (; tanda.adelantadas < hasta; ++tanda.adelantadas) {
        const Entrada& entrada = tanda.pendientes[tanda.adelantadas];
        const QString destino = rutaLocal_(entrada.ruta);
        const bool enCarpeta = destino.size() > carpeta.size() + 1 && destino.startsWith(carpeta) &&
                               destino[carpeta.size()] == u'/' &&
                               destino.indexOf(u'/', carpeta.size() + 1) < 0;
        // The folder's run has ended: nothing more is looked at for it.
        if (!enCarpeta) {
            tanda.adelantadas = tanda.pendientes.size();
            return;
        }
        partes_->adelantar(parteDe(destino), entrada);
    }
}

// Never throws: a failure is kept in the batch, and the files still in flight finish and are
// kept once verified.
QCoro::Task<> FaseDescarga::descargarDeTanda(std::shared_ptr<Tanda> tanda) {
    const std::shared_ptr<Avance> avance = avance_;
    while (!tanda->fallo && tanda->siguiente < tanda->pendientes.size()) {
        const Entrada entrada = tanda->pendientes[tanda->siguiente++];
        // The field alone: bajar redraws as it reports progress.
        estado_.estado = QStringLiteral("Descargando actualización…");
        const QString destino = rutaLocal_(entrada.ruta);
        bool carpetaNueva = false;
        try {
            carpetaNueva = co_await bajarAParte(entrada, destino);
        } catch (...) {
            if (!tanda->fallo)
                tanda->fallo = std::current_exception();
            co_return;
        }
        avance->terminado(entrada.ruta, entrada.size);
        // Only a part file this run started in a new folder is known to carry no attribute.
        tanda->lote.append({parteDe(destino), destino, carpetaNueva && !notasEscritas_,
                            !carpetaNueva || nombraVersion(entrada.size)});
        tanda->entradasLote.append(entrada);
        tanda->bytesLote = sumaSaturada(tanda->bytesLote, entrada.size);
        // Towards the end the batches shrink with the files still to start, so that the last
        // placement, which the run waits for, is short. Once no file is left to start, nothing
        // would join the batch but the files in flight: each is placed as it is verified.
        const qsizetype porEmpezar = tanda->pendientes.size() - tanda->siguiente;
        const qsizetype tamano =
            std::clamp(porEmpezar, qsizetype(archivosParaVaciarEnteros), loteArchivos);
        if (tanda->lote.size() >= tamano || tanda->bytesLote >= loteBytes || porEmpezar == 0)
            tanda->colocaciones.push_back(colocarLote(tanda));
    }
}

// Never throws, like the transfers: a file that cannot be placed is the batch's failure.
QCoro::Task<> FaseDescarga::colocarLote(std::shared_ptr<Tanda> tanda) {
    if (tanda->lote.isEmpty())
        co_return;
    const QList<Colocacion> lote = std::exchange(tanda->lote, {});
    const QList<Entrada> entradas = std::exchange(tanda->entradasLote, {});
    tanda->bytesLote = 0;
    // The transfers go on receiving meanwhile; their files join the next batch.
    QFuture<QList<Colocada>> enCurso = QtConcurrent::run([lote] { return colocarPartes(lote); });
    const QList<Colocada> colocadas = co_await enCurso;
    for (qsizetype i = 0; i < lote.size(); ++i) {
        if (!colocadas[i].colocada()) {
            try {
                lanzarFallo(lote[i], colocadas[i]);
            } catch (...) {
                if (!tanda->fallo)
                    tanda->fallo = std::current_exception();
            }
            continue;
        }
        prepararArchivo(entradas[i].ruta, lote[i].destino);
        const MarcaArchivo& marca = colocadas[i].marca;
        integridad_.anotar(entradas[i].ruta, {marca.size, marca.tiempo, entradas[i].hash});
    }
}

std::function<void(qint64)> FaseDescarga::avisoDeProgreso(const Entrada& entrada) {
    std::shared_ptr<Avance> avance =
        avance_ ? avance_ : std::make_shared<Avance>(estado_, reloj_, entrada.size);
    return [fase = QPointer<QObject>(this), avance,
            aviso = avance->aviso(entrada.ruta)](qint64 presentes) mutable {
        // The transfer may end after the engine is gone; then nothing is shown.
        if (fase)
            aviso(presentes);
    };
}

std::shared_ptr<Ritmo> FaseDescarga::ritmoDeDescargas() {
    if (ritmo_ || estado_.config.limite <= 0)
        return ritmo_;
    return std::make_shared<Ritmo>(estado_.config.limite, reloj_);
}
