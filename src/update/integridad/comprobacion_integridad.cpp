/*
 * Finds the entries whose local file is missing or has another hash, and keeps the computed hashes
 * by path, each with the size and time the file had. The check walks the entries in order; when
 * the cache cannot answer for one, it starts that hash and those of files further on, then waits
 * only for its own. Pool threads run nothing but hashArchivo, so the cache changes only in the
 * coroutines and their callers. Unless cargarCache runs before a check, files hashed in earlier
 * runs are hashed again.
 */
#include "update/integridad/comprobacion_integridad.h"

#include "base/plataforma.h"
#include "settings/soporte.h"
#include "update/integridad/archivo_cache.h"
#include "update/integridad/hash_archivo.h"
#include "update/integridad/hashes_adelantados.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// How far past the reported entry the check looks for files to hash: bounds the marks it keeps.
constexpr qsizetype distanciaMaxima = 4096;

} // namespace

ComprobacionIntegridad::ComprobacionIntegridad(EstadoLauncher& estado, ArchivoDe archivoDe)
    : estado_(estado), archivoDe_(std::move(archivoDe)) {}

QString ComprobacionIntegridad::archivoCache() const {
    return soporte() + QStringLiteral("/launcher.cache");
}

void ComprobacionIntegridad::cargarCache(const QList<Entrada>& entradas) {
    estado_.cache.clear();
    QFile archivo(archivoCache());
    if (!archivo.open(QIODevice::ReadOnly))
        return;
    // Mapped rather than read: the file's bytes never take heap memory beside the items.
    if (const uchar* mapa = archivo.map(0, archivo.size()))
        estado_.cache = leerTextoCache(
            QByteArrayView(reinterpret_cast<const char*>(mapa), archivo.size()), entradas);
    else
        estado_.cache = leerTextoCache(archivo.readAll(), entradas);
    // Memory now equals the file, so guardarCacheSiCambio writes nothing until anotar or
    // olvidarCache changes an item.
    cacheCambiada_ = false;
}

void ComprobacionIntegridad::guardarCache(const QList<Entrada>& entradas) {
    // A failed save keeps the previous file; the next successful run writes it again.
    QSaveFile archivo(archivoCache());
    if (!archivo.open(QIODevice::WriteOnly))
        return;
    archivo.write(textoCache(estado_.cache, entradas));
    // The flag is cleared only once the new file is in place; after a failed commit it stays set
    // and a later guardarCacheSiCambio tries again.
    if (archivo.commit())
        cacheCambiada_ = false;
}

void ComprobacionIntegridad::guardarCacheSiCambio(const QList<Entrada>& entradas) {
    if (cacheCambiada_)
        guardarCache(entradas);
}

void ComprobacionIntegridad::olvidarCache() {
    estado_.cache.clear();
    // Set even if no hash follows, or the old file would survive with the forgotten items.
    cacheCambiada_ = true;
}

void ComprobacionIntegridad::anotar(const QString& ruta, const ItemCache& item) {
    const auto presente = estado_.cache.constFind(ruta);
    // An identical item leaves the flag alone, so a run that only confirms known hashes does not
    // rewrite the file.
    if (presente != estado_.cache.cend() && *presente == item)
        return;
    estado_.cache.insert(ruta, item);
    cacheCambiada_ = true;
}

QCoro::Task<QString> ComprobacionIntegridad::hashLocal(QString ruta, QString archivo) {
    const MarcaArchivo marca = marcaArchivo(archivo);
    if (std::optional<QString> conocido = hashConocido(ruta, marca))
        co_return *conocido;
    co_return co_await hashCalculado(ruta, archivo, marca);
}

std::optional<QString> ComprobacionIntegridad::hashConocido(const QString& ruta,
                                                            const MarcaArchivo& marca) const {
    const auto item = estado_.cache.constFind(ruta);
    if (item == estado_.cache.cend() || item->size != marca.size || item->tiempo != marca.tiempo)
        return std::nullopt;
    return item->hash;
}

// The texts are taken by value because the coroutine still uses them after the wait, when the
// caller's own may be gone.
QCoro::Task<QString> ComprobacionIntegridad::hashCalculado(QString ruta, QString archivo,
                                                           MarcaArchivo marca) {
    const HashArchivo calculado =
        co_await QtConcurrent::run(QThreadPool::globalInstance(), hashArchivo, archivo);
    // The mark dates from before the hashing: if the file changes meanwhile, its new mark no
    // longer matches the item and the next lookup misses.
    anotar(ruta, {marca.size, marca.tiempo, calculado.hash});
    co_return calculado.hash;
}

void ComprobacionIntegridad::recordarHash(const QString& ruta, const QString& archivo,
                                          const QString& hash) {
    const MarcaArchivo marca = marcaArchivo(archivo);
    anotar(ruta, {marca.size, marca.tiempo, hash});
}

/// What the check knows ahead of its turn: the hashes under way and the marks already taken.
struct ComprobacionIntegridad::Adelanto {
    // Two requests per pool thread, so a thread that finishes finds another file queued: 8 threads
    // give a window of 16.
    HashesAdelantados hashes{2 * QThreadPool::globalInstance()->maxThreadCount()};
    QHash<qsizetype, MarcaArchivo> marcas;
    // First index adelantar has not looked at yet.
    qsizetype siguiente = 0;
    LectorMarcas lector;
};

QCoro::Task<QList<Entrada>> ComprobacionIntegridad::comprobar(QList<Entrada> entradas) {
    QList<Entrada> pendientes;
    const qsizetype n = entradas.size();
    const QString total = QString::number(n);
    Adelanto adelanto;
    LectorMarcas lector;
    for (qsizetype i = 0; i < n; ++i) {
        const Entrada& entrada = entradas.at(i);
        estado_.ponerEstado(QStringLiteral("Comprobando archivos…"),
                            QString::number(i + 1) + u'/' + total + QStringLiteral("  ") +
                                entrada.ruta,
                            (i + 1) * 100 / n);
        const QString archivo = archivoDe_(entrada);
        const auto vista = adelanto.marcas.constFind(i);
        // Taking the mark out keeps the map to entries still ahead; an entry adelantar never
        // reached has its mark read here.
        const MarcaArchivo marca =
            vista != adelanto.marcas.cend() ? adelanto.marcas.take(i) : lector.marca(archivo);
        if (!marca.existe()) {
            pendientes.append(entrada);
            continue;
        }
        if (entrada.soloSiFalta)
            continue;
        std::optional<QString> hash;
        // An entry already requested must go through hashDeTurno, which collects the request;
        // otherwise it would hold its place in the window until the check ends.
        if (!adelanto.hashes.pedido(i))
            hash = hashConocido(entrada.ruta, marca);
        if (!hash) {
            adelantar(entradas, i, marca, adelanto);
            hash = co_await hashDeTurno(entrada.ruta, archivo, i, adelanto);
        }
        // A file that could not be opened has an empty hash, so it differs from any entry that
        // lists one and is pending too.
        if (*hash != entrada.hash)
            pendientes.append(entrada);
    }
    co_return pendientes;
}

// Starts the entry's own hash, then those of the next files the cache does not answer, while the
// window has room.
void ComprobacionIntegridad::adelantar(const QList<Entrada>& entradas, qsizetype actual,
                                       const MarcaArchivo& marca, Adelanto& adelanto) const {
    // Started without asking lleno(), since hashDeTurno is about to collect this very request.
    if (!adelanto.hashes.pedido(actual))
        adelanto.hashes.pedir(actual, archivoDe_(entradas.at(actual)), marca);
    // Resumes where the last scan stopped, or just after the current entry if the check has
    // overtaken it: with siguiente 10 and actual 25, it starts at 26.
    qsizetype j = std::max(adelanto.siguiente, actual + 1);
    for (; j < entradas.size() && j - actual < distanciaMaxima && !adelanto.hashes.lleno(); ++j) {
        const Entrada& entrada = entradas.at(j);
        const QString archivo = archivoDe_(entrada);
        const MarcaArchivo vista = adelanto.lector.marca(archivo);
        // Kept even when no hash is needed, so that comprobar does not read the file's attributes
        // a second time.
        adelanto.marcas.insert(j, vista);
        if (vista.existe() && !entrada.soloSiFalta && !hashConocido(entrada.ruta, vista))
            adelanto.hashes.pedir(j, archivo, vista);
    }
    adelanto.siguiente = j;
}

// A file that changed while its hash waited in the window is hashed again, so the result is
// the file's at its turn.
QCoro::Task<QString> ComprobacionIntegridad::hashDeTurno(QString ruta, QString archivo,
                                                         qsizetype indice, Adelanto& adelanto) {
    const HashAdelantado adelantado = co_await adelanto.hashes.recoger(indice);
    const MarcaArchivo ahora = marcaArchivo(archivo);
    if (ahora != adelantado.marca)
        co_return co_await hashCalculado(ruta, archivo, ahora);
    anotar(ruta, {adelantado.marca.size, adelantado.marca.tiempo, adelantado.hash.hash});
    co_return adelantado.hash.hash;
}
