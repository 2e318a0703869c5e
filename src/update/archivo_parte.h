#pragma once

#include "update/manifiesto.h"

#include <QByteArrayView>
#include <QString>

// A part file holds a prefix of one version of an entry's file. Beside it, a small note names the
// SHA-256 that version was started for, so that a later run never continues bytes of another
// version (works on every file system, with or without extended attributes).

/// The part file's write handle: every write reaches the file at once, and failures carry the
/// system's errno.
class ArchivoParte {
public:
    enum class Apertura { nueva, continuar };

    ArchivoParte() = default;
    ArchivoParte(const ArchivoParte&) = delete;
    ArchivoParte& operator=(const ArchivoParte&) = delete;
    ~ArchivoParte();

    /// nueva empties the file (creating it), continuar appends. 0, or the errno of the failure.
    int abrir(const QString& ruta, Apertura apertura);
    /// Writes all of datos; 0, or the errno of the failure (a write that makes no progress
    /// counts as EIO).
    int escribir(QByteArrayView datos);
    void cerrar();

private:
    int descriptor_ = -1;
};

/// The part file of a destination.
QString parteDe(const QString& destino);
/// The note beside a part file that names the hash it was started for.
QString notaDe(const QString& parte);

/// The bytes of the part file a new attempt can keep: its size when the file is no longer than
/// the entry and its note names the entry's hash, or when it has no note but is complete (its
/// digest decides). 0 otherwise, also when there is no part file.
qint64 bytesAprovechables(const QString& parte, const Entrada& entrada);

/// Removes the part file and its note; failures are ignored.
void descartarParte(const QString& parte);

/// Starts a part file for the entry's version: empties it (creating it) and writes the note.
/// Throws ErrorLocal.
void empezarParte(const QString& parte, const Entrada& entrada);

/// Puts a verified part file in place of destino: its data reaches the disk first, then one
/// rename replaces the old file (it is never deleted beforehand), then the folder's entry is
/// flushed. Throws ErrorLocal.
void colocarParte(const QString& parte, const QString& destino);
