#pragma once

#include "update/delta/buscador_bloques.h"

#include <QIODevice>
#include <QList>
#include <QString>

#include <optional>

/// A byte range [inicio, fin) of the new file.
struct RangoBytes {
    qint64 inicio = 0;
    qint64 fin = 0;

    qint64 largo() const { return fin - inicio; }
    bool operator==(const RangoBytes&) const = default;
};

/// The byte ranges of the blocks still missing, neighbours merged into one range, the last one
/// cut at the file's end.
QList<RangoBytes> rangosQueFaltan(const OrigenBloques& origen, qint64 tamBloque, qint64 largo);

/// Marks enParte every block that `rangos` cover whole.
void marcarEnParte(OrigenBloques& origen, const QList<RangoBytes>& rangos, qint64 tamBloque,
                   qint64 largo);

/// How many bytes from the part file's start hold the new file: the run of enParte blocks from
/// block 0, cut at the file's end.
qint64 prefijoEnParte(const OrigenBloques& origen, qint64 tamBloque, qint64 largo);

/// Bytes of the blocks that already have a source (the old file or the part file).
qint64 bytesConOrigen(const OrigenBloques& origen, qint64 tamBloque, qint64 largo);

/// The record beside a part file that a delta fills out of order: which byte ranges of the new
/// file it holds, for which version of the entry. Lines are appended as ranges arrive, so a
/// killed launcher leaves at most a torn last line, which is ignored.
class DiarioBloques {
public:
    /// The record of a part file: its path with ".bloques" added.
    explicit DiarioBloques(const QString& parte);

    const QString& ruta() const { return ruta_; }
    /// Asked of the file system once, then known from this object's own writes.
    bool existe() const;
    /// The ranges recorded for this version (hash and size) of the entry; nothing when there is
    /// no record or it belongs to another version.
    std::optional<QList<RangoBytes>> leer(const QString& hash, qint64 largo) const;
    /// Starts a record for this version holding `presentes`. Throws ErrorPlataforma.
    void empezar(const QString& hash, qint64 largo, const QList<RangoBytes>& presentes);
    /// Appends one range now in the part file. Throws ErrorPlataforma.
    void anotar(RangoBytes rango);
    void borrar();

private:
    void escribir(const QByteArray& lineas, QIODevice::OpenMode modo);

    QString ruta_;
    mutable std::optional<bool> existe_;
};

/// The pieces of `rango` that lie inside `rangos` (sorted and disjoint), in order.
QList<RangoBytes> partesEn(RangoBytes rango, const QList<RangoBytes>& rangos);

/// The longest start [0, p) of the file that `rangos` cover together.
qint64 prefijoCubierto(const QList<RangoBytes>& rangos);
