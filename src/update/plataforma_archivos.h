#pragma once

#include <QString>

#include <optional>

// The few file-system calls that Qt does not offer or does not describe, kept in one place.

/// Creates a folder with every missing parent (an existing folder is fine). Throws
/// ErrorPlataforma with the operating system's description when it cannot.
void crearCarpeta(const QString& carpeta);
/// The same; 0, or the errno of the step that failed.
int crearCarpetas(const QString& carpeta);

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

    bool operator==(const MarcaArchivo&) const = default;
};

/// Reads size and modification time, following symbolic links; never fails.
MarcaArchivo marcaArchivo(const QString& archivo);

/// Reads the marks of many files as marcaArchivo does, with fewer path lookups: the folder of the
/// last file stays open, and the next file of the same folder is looked up by its name alone.
class LectorMarcas {
public:
    LectorMarcas() = default;
    ~LectorMarcas();
    LectorMarcas(const LectorMarcas&) = delete;
    LectorMarcas& operator=(const LectorMarcas&) = delete;

    MarcaArchivo marca(const QString& archivo);

private:
    QString nombreCarpeta_;
    int carpeta_ = -1;
};

/// The description of an errno value in Spanish, whatever the machine's locale, for the errors a
/// player can meet on the local disk; others as Qt's catalogue gives them.
QString descripcionErrno(int numero);

/// Bytes the calling user may still write on the file system that holds carpeta; nullopt when
/// the system cannot tell.
std::optional<qint64> espacioLibre(const QString& carpeta);

/// Flushes the file's data to the disk; 0, or the errno of the failure. A file system that
/// cannot flush (EINVAL) counts as flushed.
int sincronizarArchivo(const QString& archivo);

/// Starts writing a range of the file's data to the disk without waiting for it, so that a later
/// flush of the file finds most of it written; a no-op where the system cannot.
void adelantarEscritura(int descriptor, qint64 desde, qint64 bytes);

/// Flushes a folder's entries (names just created, moved or removed); failures are ignored.
void sincronizarCarpeta(const QString& carpeta);

/// Moves origen to destino in one step, replacing a file already there; 0, or the errno.
int renombrar(const QString& origen, const QString& destino);
