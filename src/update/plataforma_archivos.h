#pragma once

#include <QString>

// The few file-system calls that Qt does not offer or does not describe, kept in one place.

/// Creates a folder with every missing parent (an existing folder is fine). Throws
/// ErrorPlataforma with the operating system's description when it cannot.
void crearCarpeta(const QString& carpeta);

/// Removes the download-quarantine attribute, where the platform has extended attributes.
/// A failure is ignored.
void quitarCuarentena(const QString& archivo);

/// Sets mode 0755. A failure is ignored.
void hacerEjecutable(const QString& archivo);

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
