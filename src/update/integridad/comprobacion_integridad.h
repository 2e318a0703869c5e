#pragma once

#include "base/plataforma.h"
#include "estado/estado.h"
#include "update/manifiesto.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

/// The integrity check: which entries the local files no longer match. It keeps the integrity
/// cache (the state record's `cache`, saved as launcher.cache in the data folder) and hashes the
/// files the cache cannot answer for off the UI thread, several ahead of their turn.
class ComprobacionIntegridad {
public:
    /// The local file an entry is checked against.
    using ArchivoDe = std::function<QString(const Entrada&)>;

    ComprobacionIntegridad(EstadoLauncher& estado, ArchivoDe archivoDe);

    QString archivoCache() const;
    /// Loads launcher.cache; items of the entries' files share the entries' texts.
    void cargarCache(const QList<Entrada>& entradas = {});
    /// Writes launcher.cache, the entries' items in the entries' order.
    void guardarCache(const QList<Entrada>& entradas = {});
    /// The file is rewritten only when the run changed what it holds.
    void guardarCacheSiCambio(const QList<Entrada>& entradas);
    /// Forgets every item, as a repair run does, so that every present file is hashed again.
    void olvidarCache();

    /// The SHA-256 of a local file, from the cache while its size and time are unchanged, else
    /// hashed off the UI thread. Empty for a file that cannot be opened. Records the result.
    QCoro::Task<QString> hashLocal(QString ruta, QString archivo);
    /// Records the hash of a file as it lies on disk now.
    void recordarHash(const QString& ruta, const QString& archivo, const QString& hash);
    /// Records an item, noting whether the cache now differs from what is on disk.
    void anotar(const QString& ruta, const ItemCache& item);

    /// The entries whose file is missing or differs, in their order; reports each entry on the
    /// update line as "Comprobando archivos…". Files flagged soloSiFalta count when missing only.
    QCoro::Task<QList<Entrada>> comprobar(QList<Entrada> entradas);

private:
    // The check takes each file's attributes once, for both its existence and the cache.
    std::optional<QString> hashConocido(const QString& ruta, const MarcaArchivo& marca) const;
    QCoro::Task<QString> hashCalculado(QString ruta, QString archivo, MarcaArchivo marca);
    struct Adelanto;
    void adelantar(const QList<Entrada>& entradas, qsizetype actual, const MarcaArchivo& marca,
                   Adelanto& adelanto) const;
    QCoro::Task<QString> hashDeTurno(QString ruta, QString archivo, qsizetype indice,
                                     Adelanto& adelanto);

    EstadoLauncher& estado_;
    ArchivoDe archivoDe_;
    bool cacheCambiada_ = false;
};
