#pragma once

#include "base/plataforma.h"
#include "update/manifiesto.h"

#include <QByteArrayView>
#include <QString>

// A part file holds a prefix of one version of an entry's file, and names the SHA-256 that
// version was started for, so that a later run never continues bytes of another version. The
// name is kept in an extended attribute of the part file where the file system keeps them, else
// in a small note beside it (which is also what earlier launchers left).

/// The part file's write handle: every write reaches the file at once, and failures carry the
/// system's errno.
class ArchivoParte {
public:
    enum class Apertura { nueva, continuar };

    /// nueva empties the file (creating it), continuar appends. 0, or the errno of the failure.
    int abrir(const QString& ruta, Apertura apertura);
    /// Writes all of datos; 0, or the errno of the failure (a write that makes no progress
    /// counts as EIO).
    int escribir(QByteArrayView datos);
    void cerrar();
    ArchivoAbierto& archivo() { return archivo_; }
    /// Whether empezarParte named the version in the note, the file system keeping no
    /// attributes.
    bool conNota() const { return conNota_; }

private:
    friend ArchivoParte empezarParte(const QString& parte, const Entrada& entrada);

    ArchivoAbierto archivo_;
    bool conNota_ = false;
};

/// The part file of a destination.
QString parteDe(const QString& destino);
/// The note beside a part file that names the hash it was started for, where the part file
/// cannot carry it itself.
QString notaDe(const QString& parte);
/// The record beside a part file of the blocks a delta update placed in it.
QString diarioDe(const QString& parte);
/// The extended attribute of a part file that names the hash it was started for.
extern const char atributoVersion[];

/// The bytes of the part file a new attempt can keep: its size when the file is no longer than
/// the entry and its note names the entry's hash, or when it has no note but is complete (its
/// digest decides). 0 otherwise, also when there is no part file. The attribute names the version
/// when present, else the note.
qint64 bytesAprovechables(const QString& parte, const Entrada& entrada);
/// The same with the part file's mark already read.
qint64 bytesAprovechables(const QString& parte, const Entrada& entrada, const MarcaArchivo& marca);

/// Removes the part file and its note; failures are ignored.
void descartarParte(const QString& parte);

/// Files up to this size arrive in one read or two: a cut transfer is fetched again from the
/// start, and their part files name no version (a complete one left behind is still kept when
/// its digest matches, as any part file without a note).
constexpr qint64 bytesSinVersion = 64 << 10;
/// Whether the part file of a file of this size names its version.
constexpr bool nombraVersion(qint64 tamano) {
    return tamano > bytesSinVersion;
}

/// Starts a part file for the entry's version: empties it (creating it) and, unless the entry is
/// small (nombraVersion), names the version, in its attribute or, where the file system keeps
/// none, in the note. Answers the part file open for the attempt's writes. Throws ErrorLocal.
ArchivoParte empezarParte(const QString& parte, const Entrada& entrada);
