/*
 * Keeps file hashes between runs so that unchanged files need not be read again. hashLocal takes a
 * file's size and time and asks hashConocido; on a miss, hashCalculado hashes the file on the
 * thread pool and stores the result through anotarCache. That marks the cache as changed, and
 * guardarCacheSiCambio writes it only then. cargarCache belongs before the lookups, since it
 * starts by emptying the cache.
 */
#include "base/plataforma.h"
#include "settings/soporte.h"
#include "update/integridad/archivo_cache.h"
#include "update/integridad/hash_archivo.h"
#include "update/motor/motor.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent>

QString MotorActualizacion::archivoCache() const {
    return soporte() + QStringLiteral("/launcher.cache");
}

void MotorActualizacion::cargarCache(const QList<Entrada>& entradas) {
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
    cacheCambiada_ = false;
}

void MotorActualizacion::guardarCache(const QList<Entrada>& entradas) {
    // A failed save keeps the previous file; the next successful run writes it again.
    QSaveFile archivo(archivoCache());
    if (!archivo.open(QIODevice::WriteOnly))
        return;
    archivo.write(textoCache(estado_.cache, entradas));
    // QSaveFile replaces the old file only if the writes succeeded, so commit also reports a
    // failed write; the flag then stays set.
    if (archivo.commit())
        cacheCambiada_ = false;
}

void MotorActualizacion::guardarCacheSiCambio(const QList<Entrada>& entradas) {
    if (cacheCambiada_)
        guardarCache(entradas);
}

void MotorActualizacion::anotarCache(const QString& ruta, const ItemCache& item) {
    const auto presente = estado_.cache.constFind(ruta);
    // An equal item leaves the flag alone, so a run that learns nothing new writes no file.
    if (presente != estado_.cache.cend() && *presente == item)
        return;
    estado_.cache.insert(ruta, item);
    cacheCambiada_ = true;
}

QCoro::Task<QString> MotorActualizacion::hashLocal(QString ruta, QString archivo) {
    const MarcaArchivo marca = marcaArchivo(archivo);
    if (std::optional<QString> conocido = hashConocido(ruta, marca))
        co_return *conocido;
    co_return co_await hashCalculado(ruta, archivo, marca);
}

std::optional<QString> MotorActualizacion::hashConocido(const QString& ruta,
                                                        const MarcaArchivo& marca) const {
    const auto item = estado_.cache.constFind(ruta);
    // Both must match exactly: an item of 100 bytes at time 5000 does not answer for a mark of 100
    // bytes at 5001.
    if (item == estado_.cache.cend() || item->size != marca.size || item->tiempo != marca.tiempo)
        return std::nullopt;
    return item->hash;
}

QCoro::Task<QString> MotorActualizacion::hashCalculado(QString ruta, QString archivo,
                                                       MarcaArchivo marca) {
    const HashArchivo calculado =
        co_await QtConcurrent::run(QThreadPool::globalInstance(), hashArchivo, archivo);
    // The mark dates from before the hashing, so a file whose size or time changed meanwhile no
    // longer matches its item.
    anotarCache(ruta, {marca.size, marca.tiempo, calculado.hash});
    co_return calculado.hash;
}

// Stores the given hash without reading the file. The mark is taken here, so call it once the file
// is in its final state.
void MotorActualizacion::recordarHash(const QString& ruta, const QString& archivo,
                                      const QString& hash) {
    const MarcaArchivo marca = marcaArchivo(archivo);
    anotarCache(ruta, {marca.size, marca.tiempo, hash});
}
