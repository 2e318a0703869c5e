/*
 * Keeps a map from entry path to size, modification time and hash, so that a file whose size and
 * time still match need not be hashed again. The map lives in the shared state, is filled from
 * launcher.cache and written back as tab-separated lines. A lookup that misses hashes the file and
 * stores the result.
 */
#include "settings/soporte.h"
#include "settings/texto.h"
#include "update/hash_archivo.h"
#include "update/motor.h"
#include "update/plataforma_archivos.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent>

QString MotorActualizacion::archivoCache() const {
    return soporte() + QStringLiteral("/launcher.cache");
}

// Empties the map first, so a missing, unreadable or badly encoded file leaves no items and hashes
// are computed afresh.
void MotorActualizacion::cargarCache() {
    estado_.cache.clear();
    QFile archivo(archivoCache());
    if (!archivo.open(QIODevice::ReadOnly))
        return;
    // Stateless makes a UTF-8 sequence cut off at the end count as an error instead of being held
    // for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8(archivo.readAll());
    if (utf8.hasError())
        return;
    for (QStringView linea : QStringView(texto).tokenize(u'\n')) {
        const QList<QStringView> campos = linea.split(u'\t');
        if (campos.size() != 4)
            continue;
        const std::optional<qint64> size = leerEntero(campos[1]);
        const std::optional<qint64> tiempo = leerEntero(campos[2]);
        if (!size || !tiempo)
            continue;
        // When a path appears twice, the later line wins.
        estado_.cache.insert(campos[0].toString(), {*size, *tiempo, campos[3].toString()});
    }
}

void MotorActualizacion::guardarCache() {
    QStringList registros;
    registros.reserve(estado_.cache.size());
    for (auto item = estado_.cache.cbegin(); item != estado_.cache.cend(); ++item) {
        registros.append(item.key() + u'\t' + QString::number(item->size) + u'\t' +
                         QString::number(item->tiempo) + u'\t' + item->hash);
    }
    // A failed save keeps the previous file; the next successful run writes it again.
    QSaveFile archivo(archivoCache());
    if (!archivo.open(QIODevice::WriteOnly))
        return;
    archivo.write(registros.join(u'\n').toUtf8());
    // Replaces the old file only here; an earlier write error makes this fail.
    archivo.commit();
}

QCoro::Task<QString> MotorActualizacion::hashLocal(QString ruta, QString archivo) {
    // Taken before hashing: a file modified meanwhile is stored with its old time, so the next
    // lookup misses.
    const MarcaArchivo marca = marcaArchivo(archivo);
    if (std::optional<QString> conocido = hashConocido(ruta, marca))
        co_return *conocido;
    co_return co_await hashCalculado(ruta, archivo, marca);
}

std::optional<QString> MotorActualizacion::hashConocido(const QString& ruta,
                                                        const MarcaArchivo& marca) const {
    const auto item = estado_.cache.constFind(ruta);
    // Both must match exactly: stored 10 bytes at 5000 ms against 10 bytes at 5001 ms is a miss.
    if (item == estado_.cache.cend() || item->size != marca.size || item->tiempo != marca.tiempo)
        return std::nullopt;
    return item->hash;
}

QCoro::Task<QString> MotorActualizacion::hashCalculado(QString ruta, QString archivo,
                                                       MarcaArchivo marca) {
    // Only the hashing runs on the pool; the map is changed after the coroutine resumes.
    const HashArchivo calculado =
        co_await QtConcurrent::run(QThreadPool::globalInstance(), hashArchivo, archivo);
    estado_.cache.insert(ruta, {marca.size, marca.tiempo, calculado.hash});
    co_return calculado.hash;
}

// Stores a hash the caller already has, under the file's present size and time, without reading
// its content.
void MotorActualizacion::recordarHash(const QString& ruta, const QString& archivo,
                                      const QString& hash) {
    const MarcaArchivo marca = marcaArchivo(archivo);
    estado_.cache.insert(ruta, {marca.size, marca.tiempo, hash});
}
