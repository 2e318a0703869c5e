#include "base/error.h"
#include "base/plataforma.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <linux/magic.h>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define VELMORA_XATTR 1
#endif

namespace {

// Exact truncation toward zero of seconds + nanoseconds; a double would round some
// sub-millisecond times up across a millisecond boundary.
qint64 milisegundos(const timespec& momento) {
    const qint64 ms = qint64(momento.tv_sec) * 1000;
    const qint64 resto = momento.tv_nsec;
    return momento.tv_sec >= 0 ? ms + resto / 1'000'000 : ms + (resto + 999'999) / 1'000'000;
}

struct TextoErrno {
    int numero;
    const char* texto;
};

// The C library's texts follow the machine's locale and Qt's catalogue has only some of these:
// a C-locale machine would show English. Where Qt has a text it is used as is, so that one error
// never reads two ways; the others follow its wording.
constexpr TextoErrno textosErrno[] = {
    {ENOTDIR, "No es un directorio"},
    {EISDIR, "Es un directorio"},
    {ENOSPC, "No queda espacio en el dispositivo"},
    {EROFS, "Sistema de ficheros de solo lectura"},
    {EACCES, "Permiso denegado"},
    {EPERM, "Operación no permitida"},
    {ENAMETOOLONG, "Nombre de fichero demasiado largo"},
    {EFBIG, "Fichero demasiado grande"},
    {EDQUOT, "Cuota de disco superada"},
    {EEXIST, "El fichero ya existe"},
    {ENOENT, "No hay ningún fichero o directorio con ese nombre"},
    {EIO, "Error de entrada/salida"},
    {EMFILE, "Demasiados ficheros abiertos simultáneamente"},
    {ENOTEMPTY, "El directorio no está vacío"},
    {ENOEXEC, "Formato de ejecutable no válido"},
};

int abrirDescriptor(const QString& ruta, int modo) {
    int descriptor;
    do
        descriptor = ::open(QFile::encodeName(ruta).constData(), modo | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// macOS's fsync leaves the data in the drive's cache; F_FULLFSYNC asks the drive itself.
int sincronizarDescriptor(int descriptor) {
#ifdef F_FULLFSYNC
    if (::fcntl(descriptor, F_FULLFSYNC) == 0)
        return 0;
#endif
    return ::fsync(descriptor);
}

} // namespace

int crearCarpetas(const QString& carpeta) {
    if (QDir().mkpath(carpeta))
        return 0;
    // mkpath only says false: walk the path ourselves to learn why from the system.
    const QString absoluta = QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath());
    QString camino;
    for (const QString& pieza : absoluta.split(u'/', Qt::SkipEmptyParts)) {
        camino += u'/' + pieza;
        if (QFileInfo(camino).isDir())
            continue;
        if (::mkdir(QFile::encodeName(camino).constData(), 0777) != 0 && errno != EEXIST)
            return errno;
        if (!QFileInfo(camino).isDir())
            return ENOTDIR;
    }
    return EIO;
}

void crearCarpeta(const QString& carpeta) {
    if (const int numero = crearCarpetas(carpeta))
        throw ErrorPlataforma(descripcionErrno(numero));
}

void quitarCuarentena(const QString& archivo) {
    // Linux marks no download: its attribute names are namespaced ("user.", "trusted."), so a
    // com.apple.quarantine attribute cannot exist here, and asking cost a call for every file.
    Q_UNUSED(archivo);
}

std::optional<QByteArray> leerAtributo(const QString& archivo, const char* nombre,
                                       qsizetype maximo) {
#ifdef VELMORA_XATTR
    QByteArray valor(maximo, Qt::Uninitialized);
    const QByteArray ruta = QFile::encodeName(archivo);
    const ssize_t largo = ::getxattr(ruta.constData(), nombre, valor.data(), std::size_t(maximo));
    if (largo < 0)
        return std::nullopt;
    valor.truncate(largo);
    return valor;
#else
    Q_UNUSED(archivo);
    Q_UNUSED(nombre);
    Q_UNUSED(maximo);
    return std::nullopt;
#endif
}

void hacerEjecutable(const QString& archivo) {
    ::chmod(QFile::encodeName(archivo).constData(), 0755);
}

namespace {

// A folder opened only to look names up in it: no read permission needed where O_PATH exists.
#ifdef O_PATH
constexpr int soloBusqueda = O_PATH;
#else
constexpr int soloBusqueda = O_RDONLY;
#endif

MarcaArchivo marcaDe(const struct stat& datos) {
    return {qint64(datos.st_size), milisegundos(datos.st_mtim)};
}

} // namespace

MarcaArchivo marcaArchivo(const QString& archivo) {
    struct stat datos {};
    if (::stat(QFile::encodeName(archivo).constData(), &datos) != 0)
        return {};
    return marcaDe(datos);
}

LectorMarcas::~LectorMarcas() {
    if (carpeta_ >= 0)
        ::close(carpeta_);
}

MarcaArchivo LectorMarcas::marca(const QString& archivo) {
    const qsizetype barra = archivo.lastIndexOf(u'/');
    if (barra <= 0)
        return marcaArchivo(archivo);
    const QStringView carpeta = QStringView(archivo).first(barra);
    if (carpeta != nombreCarpeta_) {
        if (carpeta_ >= 0)
            ::close(carpeta_);
        nombreCarpeta_ = carpeta.toString();
        carpeta_ = ::open(QFile::encodeName(nombreCarpeta_).constData(),
                          soloBusqueda | O_DIRECTORY | O_CLOEXEC);
        // A fresh install asks for thousands of files in folders not made yet.
        carpetaFalta_ = carpeta_ < 0 && (errno == ENOENT || errno == ENOTDIR);
    }
    if (carpetaFalta_)
        return {};
    // A folder that cannot be opened: the whole path says what there is, as for one file.
    if (carpeta_ < 0)
        return marcaArchivo(archivo);
    struct stat datos {};
    if (::fstatat(carpeta_, QStringView(archivo).sliced(barra + 1).toLocal8Bit().constData(),
                  &datos, 0) != 0)
        return {};
    return marcaDe(datos);
}

QString descripcionErrno(int numero) {
    for (const TextoErrno& conocido : textosErrno) {
        if (conocido.numero == numero)
            return QString::fromUtf8(conocido.texto);
    }
    // qt_error_string gives the C library's English text; Qt's catalogue translates the
    // common ones under the QIODevice context, as it does for QFile's own errors.
    const QByteArray ingles = qt_error_string(numero).toUtf8();
    return QCoreApplication::translate("QIODevice", ingles.constData());
}

std::optional<qint64> espacioLibre(const QString& carpeta) {
    struct statvfs datos {};
    if (::statvfs(QFile::encodeName(carpeta).constData(), &datos) != 0)
        return std::nullopt;
    qint64 bytes = 0;
    if (__builtin_mul_overflow(qint64(datos.f_bavail), qint64(datos.f_frsize), &bytes))
        return std::numeric_limits<qint64>::max();
    return bytes;
}

int sincronizarArchivo(const QString& archivo) {
    const int descriptor = abrirDescriptor(archivo, O_RDONLY);
    if (descriptor < 0)
        return errno;
    const int numero = sincronizarDescriptor(descriptor) == 0 || errno == EINVAL ? 0 : errno;
    ::close(descriptor);
    return numero;
}

void sincronizarCarpeta(const QString& carpeta) {
    const int descriptor = abrirDescriptor(carpeta, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return;
    sincronizarDescriptor(descriptor);
    ::close(descriptor);
}

namespace {

// Local file systems whose syncfs writes every dirty file, folder and their shared blocks, and
// waits for the disk. A network or user-space file system may take it as a no-op.
bool seVaciaEntero(int carpeta) {
    struct statfs sistema {};
    if (::fstatfs(carpeta, &sistema) != 0)
        return false;
    switch (sistema.f_type) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

SistemasArchivos::SistemasArchivos(const QStringList& carpetas) {
    std::set<dev_t> vistos;
    vaciables_ = !carpetas.isEmpty();
    for (const QString& carpeta : carpetas) {
        const int descriptor = abrirDescriptor(carpeta, O_RDONLY | O_DIRECTORY);
        struct stat datos {};
        if (descriptor < 0 || ::fstat(descriptor, &datos) != 0 || !seVaciaEntero(descriptor)) {
            if (descriptor >= 0)
                ::close(descriptor);
            vaciables_ = false;
            break;
        }
        if (vistos.insert(datos.st_dev).second)
            descriptores_.push_back(descriptor);
        else
            ::close(descriptor);
    }
}

SistemasArchivos::~SistemasArchivos() {
    for (const int descriptor : descriptores_)
        ::close(descriptor);
}

int SistemasArchivos::vaciar() {
    for (const int descriptor : descriptores_)
        if (::syncfs(descriptor) != 0)
            return errno;
    return 0;
}

int renombrar(const QString& origen, const QString& destino) {
    if (std::rename(QFile::encodeName(origen).constData(),
                    QFile::encodeName(destino).constData()) != 0)
        return errno;
    return 0;
}

ArchivoAbierto::ArchivoAbierto(ArchivoAbierto&& otro) noexcept
    : descriptor_(std::exchange(otro.descriptor_, -1)) {}

ArchivoAbierto& ArchivoAbierto::operator=(ArchivoAbierto&& otro) noexcept {
    if (this != &otro) {
        cerrar();
        descriptor_ = std::exchange(otro.descriptor_, -1);
    }
    return *this;
}

ArchivoAbierto::~ArchivoAbierto() {
    cerrar();
}

int ArchivoAbierto::abrir(const QString& ruta, Apertura apertura) {
    cerrar();
    int modo = O_RDONLY;
    mode_t permisos = 0644;
    switch (apertura) {
    case Apertura::lectura:
        break;
    case Apertura::lecturaEscritura:
        modo = O_RDWR | O_CREAT;
        break;
    case Apertura::nueva:
        // Emptied below only when it holds bytes: ext4 flushes a file truncated to zero at its
        // close, which would hold this thread up for writing that the batch flush does anyway.
        modo = O_WRONLY | O_CREAT;
        permisos = 0666;
        break;
    case Apertura::alFinal:
        modo = O_WRONLY | O_CREAT | O_APPEND;
        permisos = 0666;
        break;
    case Apertura::referencia:
        modo = soloBusqueda | O_NONBLOCK;
        break;
    }
    const QByteArray nombre = QFile::encodeName(ruta);
    // A new file is empty as made: only one that was there already is looked at.
    if (apertura == Apertura::nueva) {
        do
            descriptor_ = ::open(nombre.constData(), modo | O_EXCL | O_CLOEXEC, permisos);
        while (descriptor_ < 0 && errno == EINTR);
        if (descriptor_ >= 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    do
        descriptor_ = ::open(nombre.constData(), modo | O_CLOEXEC, permisos);
    while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0)
        return errno;
    if (apertura == Apertura::nueva) {
        struct stat datos;
        if (::fstat(descriptor_, &datos) != 0 ||
            (datos.st_size != 0 && ::ftruncate(descriptor_, 0) != 0)) {
            const int numero = errno;
            cerrar();
            return numero;
        }
    }
    return 0;
}

void ArchivoAbierto::cerrar() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

int ArchivoAbierto::leer(char* destino, qint64 maximo, qint64& leidos) {
    ssize_t n;
    do
        n = ::read(descriptor_, destino, std::size_t(maximo));
    while (n < 0 && errno == EINTR);
    leidos = n < 0 ? 0 : qint64(n);
    return n < 0 ? errno : 0;
}

int ArchivoAbierto::leerEn(char* destino, qint64 maximo, qint64 posicion, qint64& leidos) {
    ssize_t n;
    do
        n = ::pread(descriptor_, destino, std::size_t(maximo), off_t(posicion));
    while (n < 0 && errno == EINTR);
    leidos = n < 0 ? 0 : qint64(n);
    return n < 0 ? errno : 0;
}

namespace {

// Writes every byte through escribirUnaVez(resto, faltan, hechos), retrying interrupted calls.
template <typename Escritura> int escribirTodo(QByteArrayView datos, Escritura escribirUnaVez) {
    qsizetype hechos = 0;
    while (hechos < datos.size()) {
        const ssize_t escritos =
            escribirUnaVez(datos.data() + hechos, std::size_t(datos.size() - hechos), hechos);
        if (escritos < 0 && errno == EINTR)
            continue;
        if (escritos < 0)
            return errno;
        // A regular file that takes nothing without saying why: report it as the device's fault
        // rather than as an unknown error.
        if (escritos == 0)
            return EIO;
        hechos += escritos;
    }
    return 0;
}

} // namespace

int ArchivoAbierto::escribir(QByteArrayView datos) {
    return escribirTodo(datos, [this](const char* resto, std::size_t faltan, qsizetype) {
        return ::write(descriptor_, resto, faltan);
    });
}

int ArchivoAbierto::escribirEn(QByteArrayView datos, qint64 posicion) {
    return escribirTodo(datos,
                        [this, posicion](const char* resto, std::size_t faltan, qsizetype hechos) {
                            return ::pwrite(descriptor_, resto, faltan, off_t(posicion + hechos));
                        });
}

int ArchivoAbierto::copiarDe(ArchivoAbierto& origen, qint64 desde, qint64 bytes, qint64 posicion,
                             qint64& copiados) {
    copiados = 0;
#ifdef __linux__
    // The kernel copies page to page, one pass fewer than a read and a write.
    while (copiados < bytes) {
        loff_t leer = desde + copiados;
        loff_t escribir = posicion + copiados;
        const ssize_t n = ::copy_file_range(origen.descriptor_, &leer, descriptor_, &escribir,
                                            std::size_t(bytes - copiados), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return 0;
        if (n > 0) {
            copiados += n;
            continue;
        }
        // Not across these file systems, or not on this kernel: through memory.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        break;
    }
    if (copiados == bytes)
        return 0;
#endif
    constexpr qint64 trozo = 1 << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(std::size_t(std::min(bytes, trozo)));
    while (copiados < bytes) {
        qint64 leidos = 0;
        if (const int numero = origen.leerEn(buffer.get(), std::min(bytes - copiados, trozo),
                                             desde + copiados, leidos))
            return numero;
        if (leidos == 0)
            return 0;
        if (const int numero =
                escribirEn(QByteArrayView(buffer.get(), leidos), posicion + copiados))
            return numero;
        copiados += leidos;
    }
    return 0;
}

int ArchivoAbierto::truncar(qint64 largo) {
    return ::ftruncate(descriptor_, off_t(largo)) == 0 ? 0 : errno;
}

int ArchivoAbierto::bloquear() {
    return ::flock(descriptor_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

bool ArchivoAbierto::esCarpeta() const {
    struct stat datos {};
    return ::fstat(descriptor_, &datos) == 0 && S_ISDIR(datos.st_mode);
}

MarcaArchivo ArchivoAbierto::marca() const {
    struct stat datos {};
    if (::fstat(descriptor_, &datos) != 0)
        return {};
    return marcaDe(datos);
}

int ArchivoAbierto::sincronizar() {
    return sincronizarDescriptor(descriptor_) == 0 || errno == EINVAL ? 0 : errno;
}

void ArchivoAbierto::adelantarEscritura([[maybe_unused]] qint64 desde,
                                        [[maybe_unused]] qint64 bytes) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(descriptor_, off_t(desde), off_t(bytes), SYNC_FILE_RANGE_WRITE);
#endif
}

int ArchivoAbierto::ponerAtributo(const char* nombre, QByteArrayView valor) {
#ifdef VELMORA_XATTR
    const int hecho = ::fsetxattr(descriptor_, nombre, valor.data(), std::size_t(valor.size()), 0);
    return hecho == 0 ? 0 : errno;
#else
    Q_UNUSED(nombre);
    Q_UNUSED(valor);
    return ENOTSUP;
#endif
}

void quitarAtributo(const QString& archivo, const char* nombre) {
#ifdef VELMORA_XATTR
    ::removexattr(QFile::encodeName(archivo).constData(), nombre);
#else
    Q_UNUSED(archivo);
    Q_UNUSED(nombre);
#endif
}

void ArchivoAbierto::quitarAtributo(const char* nombre) {
#ifdef VELMORA_XATTR
    ::fremovexattr(descriptor_, nombre);
#else
    Q_UNUSED(nombre);
#endif
}

int enlazar(const QString& origen, const QString& destino) {
    return ::link(QFile::encodeName(origen).constData(), QFile::encodeName(destino).constData()) ==
                   0
               ? 0
               : errno;
}

int copiarPermisos(const QString& origen, const QString& destino) {
    struct stat datos {};
    if (::stat(QFile::encodeName(origen).constData(), &datos) != 0)
        return errno;
    if (!S_ISREG(datos.st_mode))
        return EINVAL;
    return ::chmod(QFile::encodeName(destino).constData(), datos.st_mode & 07777) == 0 ? 0 : errno;
}

int permiteEscribir(const QString& carpeta) {
    return ::access(QFile::encodeName(carpeta).constData(), W_OK) == 0 ? 0 : errno;
}

void borrarArchivo(const QByteArray& ruta) {
    ::unlink(ruta.constData());
}

bool recorrerCarpeta(const QByteArray& carpeta,
                     const std::function<void(const QByteArray&, TipoEntrada)>& visitar) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(carpeta.constData()), ::closedir);
    if (!dir)
        return false;
    while (const dirent* dato = ::readdir(dir.get())) {
        const QByteArray nombre(dato->d_name);
        if (nombre == "." || nombre == "..")
            continue;
        bool esCarpeta = dato->d_type == DT_DIR;
        // Some file systems do not give the type with the name.
        if (dato->d_type == DT_UNKNOWN) {
            struct stat datos {};
            esCarpeta = ::lstat((carpeta + '/' + nombre).constData(), &datos) == 0 &&
                        S_ISDIR(datos.st_mode);
        }
        visitar(nombre, esCarpeta ? TipoEntrada::carpeta : TipoEntrada::otra);
    }
    return true;
}
