#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The file-system calls that Qt does not offer or does not describe. Every system call on files
// and folders is made behind this header, in plataforma_<system>.cpp (processes and channels:
// procesos.h). Failures answer the errno, which descripcionErrno() puts in words.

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

/// Removes a file's extended attribute; a failure is ignored.
void quitarAtributo(const QString& archivo, const char* nombre);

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
/// last file stays open, and the next file of the same folder is looked up by its name alone;
/// in a folder that does not exist no file is looked up.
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
    bool carpetaFalta_ = false;
};

/// An open file of the system, closed with the object. No program started from here inherits
/// it. Interrupted calls are repeated; failures answer the errno.
class ArchivoAbierto {
public:
    enum class Apertura {
        lectura,
        /// Reading and writing, created when missing, its bytes kept.
        lecturaEscritura,
        /// Writing only, emptied or created.
        nueva,
        /// Writing only at its end, created when missing.
        alFinal,
        /// Neither read nor written, only held: a file replaced or removed meanwhile lives on
        /// until this closes. Never waits, even on a named pipe.
        referencia,
    };

    ArchivoAbierto() = default;
    ArchivoAbierto(ArchivoAbierto&& otro) noexcept;
    ArchivoAbierto& operator=(ArchivoAbierto&& otro) noexcept;
    ~ArchivoAbierto();

    /// Opens ruta, closing what was open before; 0, or the errno.
    int abrir(const QString& ruta, Apertura apertura);
    bool abierto() const { return descriptor_ >= 0; }
    void cerrar();

    /// Reads at most maximo bytes from the current place into destino; leidos is 0 at the end.
    int leer(char* destino, qint64 maximo, qint64& leidos);
    /// The same at a place, leaving the current one.
    int leerEn(char* destino, qint64 maximo, qint64 posicion, qint64& leidos);
    /// Writes all of datos at the current place (a write that makes no progress counts as EIO).
    int escribir(QByteArrayView datos);
    /// Writes all of datos at a place, leaving the current one.
    int escribirEn(QByteArrayView datos, qint64 posicion);
    /// Copies bytes of origen at desde to posicion here, inside the system where it can;
    /// copiados falls short only at origen's end.
    int copiarDe(ArchivoAbierto& origen, qint64 desde, qint64 bytes, qint64 posicion,
                 qint64& copiados);
    /// Cuts or extends the file to largo bytes.
    int truncar(qint64 largo);

    /// Takes an exclusive lock on the file without waiting; EWOULDBLOCK when another open file
    /// holds it. The lock goes with the open file, however the process ends.
    int bloquear();
    /// Whether what was opened is a folder (some systems open one for reading).
    bool esCarpeta() const;
    /// Size and modification time; never fails.
    MarcaArchivo marca() const;

    /// Flushes the file's data to the disk; a file system that cannot flush (EINVAL) counts as
    /// flushed.
    int sincronizar();
    /// Starts writing a range of the data to the disk (bytes 0: to the end) without waiting
    /// for it, so that a later flush finds most of it written; a no-op where the system cannot.
    void adelantarEscritura(qint64 desde, qint64 bytes);

    /// Sets an extended attribute; ENOTSUP where the file system keeps none.
    int ponerAtributo(const char* nombre, QByteArrayView valor);
    /// Removes an extended attribute; a failure is ignored.
    void quitarAtributo(const char* nombre);

private:
    int descriptor_ = -1;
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

/// Flushes a folder's entries (names just created, moved or removed); failures are ignored.
void sincronizarCarpeta(const QString& carpeta);

/// The file systems that hold some folders, flushed as wholes: one call writes every file and
/// folder entry of each to the disk, where a flush per file writes the blocks that files share
/// (inodes, bitmaps, folders) once for each. Only where the system flushes one file system alone,
/// and only for local file systems whose whole flush reaches the disk; elsewhere (network and
/// user-space file systems among them) vaciables() is false and each file is flushed on its own.
class SistemasArchivos {
public:
    explicit SistemasArchivos(const QStringList& carpetas);
    ~SistemasArchivos();
    SistemasArchivos(const SistemasArchivos&) = delete;
    SistemasArchivos& operator=(const SistemasArchivos&) = delete;

    /// Whether every folder lies on a file system that can be flushed as a whole.
    bool vaciables() const { return vaciables_; }
    /// Flushes each file system once; 0, or the errno of the first that failed.
    int vaciar();

private:
    /// One open folder per file system.
    std::vector<int> descriptores_;
    bool vaciables_ = false;
};

/// Moves origen to destino in one step, replacing a file already there; 0, or the errno.
int renombrar(const QString& origen, const QString& destino);

/// Gives origen's file a second name destino; 0, or the errno (EEXIST when destino exists; EPERM,
/// EOPNOTSUPP or EMLINK where the file system has no hard links).
int enlazar(const QString& origen, const QString& destino);

/// Gives destino the permission bits of origen, which must be a file; 0, or the errno.
int copiarPermisos(const QString& origen, const QString& destino);

/// Whether this process may create and remove names in carpeta; 0, or the errno.
int permiteEscribir(const QString& carpeta);

/// Removes a file named by the file system's bytes of its path (QFile::encodeName); a failure is
/// ignored.
void borrarArchivo(const QByteArray& ruta);

enum class TipoEntrada { carpeta, otra };

/// Calls visitar with the name of every entry of carpeta but "." and "..", as the file system's
/// bytes (names that are not UTF-8 included), and whether it is a folder; a symbolic link is
/// never followed. False when the folder cannot be read. visitar may throw.
bool recorrerCarpeta(
    const QByteArray& carpeta,
    const std::function<void(const QByteArray& nombre, TipoEntrada tipo)>& visitar);
