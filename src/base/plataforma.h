#pragma once

#include <QByteArray>
#include <QByteArrayView>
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

/// The value of a file's extended attribute, at most maximo bytes; nothing when the file has none
/// of that name or its file system keeps none.
std::optional<QByteArray> leerAtributo(const QString& archivo, const char* nombre,
                                       qsizetype maximo);
/// Sets an extended attribute on an open file; 0, or the errno (ENOTSUP where the file system
/// keeps none).
int ponerAtributo(int descriptor, const char* nombre, QByteArrayView valor);
/// Removes an extended attribute from an open file; a failure is ignored.
void quitarAtributo(int descriptor, const char* nombre);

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

/// The same for an open file.
int sincronizarAbierto(int descriptor);

/// Size and modification time of an open file; never fails.
MarcaArchivo marcaAbierto(int descriptor);

/// Starts writing a range of the file's data to the disk without waiting for it, so that a later
/// flush of the file finds most of it written; a no-op where the system cannot.
void adelantarEscritura(int descriptor, qint64 desde, qint64 bytes);

/// Flushes a folder's entries (names just created, moved or removed); failures are ignored.
void sincronizarCarpeta(const QString& carpeta);

/// Moves origen to destino in one step, replacing a file already there; 0, or the errno.
int renombrar(const QString& origen, const QString& destino);
