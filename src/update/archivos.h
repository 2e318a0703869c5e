#pragma once

#include <QString>

// File attributes for the integrity cache, and error texts of system calls Qt does not wrap.

/// Size and modification time of a file, as the integrity cache compares them.
struct MarcaArchivo {
    /// Bytes; -1 when the file's attributes cannot be read.
    qint64 size = -1;
    /// Milliseconds since 1970-01-01 UTC, truncated toward zero; 0 when there is no date.
    qint64 tiempo = 0;

    /// Whether anything was found at the path.
    bool existe() const { return size >= 0; }
};

/// Reads size and modification time, following symbolic links; never fails.
MarcaArchivo marcaArchivo(const QString& archivo);

/// The platform's description of an errno value, in Spanish where Qt's catalogue has it.
QString descripcionErrno(int numero);
