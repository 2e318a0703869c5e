#include "update/archivos.h"

#include "update/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// Exact truncation toward zero of seconds + nanoseconds; a double would round some
// sub-millisecond times up across a millisecond boundary.
qint64 milisegundos(const timespec& momento) {
    const qint64 ms = qint64(momento.tv_sec) * 1000;
    const qint64 resto = momento.tv_nsec;
    return momento.tv_sec >= 0 ? ms + resto / 1'000'000 : ms + (resto + 999'999) / 1'000'000;
}

bool esCarpeta(const QByteArray& ruta) {
    struct stat datos {};
    return ::stat(ruta.constData(), &datos) == 0 && S_ISDIR(datos.st_mode);
}

void crear(const QByteArray& ruta) {
    if (::mkdir(ruta.constData(), 0777) == 0)
        return;
    int numero = errno;
    if (numero == ENOENT) {
        const QByteArray padre = QFile::encodeName(QFileInfo(QFile::decodeName(ruta)).path());
        if (padre != ruta) {
            crear(padre);
            if (::mkdir(ruta.constData(), 0777) == 0)
                return;
            numero = errno;
        }
    }
    if (numero == EEXIST && esCarpeta(ruta))
        return;
    throw ErrorPlataforma(descripcionErrno(numero));
}

} // namespace

MarcaArchivo marcaArchivo(const QString& archivo) {
    struct stat datos {};
    if (::stat(QFile::encodeName(archivo).constData(), &datos) != 0)
        return {};
#ifdef __APPLE__
    return {qint64(datos.st_size), milisegundos(datos.st_mtimespec)};
#else
    return {qint64(datos.st_size), milisegundos(datos.st_mtim)};
#endif
}

QString descripcionErrno(int numero) {
    // qt_error_string gives the C library's English text; Qt's catalogue translates the
    // common ones under the QIODevice context, as it does for QFile's own errors.
    const QByteArray ingles = qt_error_string(numero).toUtf8();
    return QCoreApplication::translate("QIODevice", ingles.constData());
}

void crearCarpetas(const QString& carpeta) {
    crear(QFile::encodeName(QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath())));
}

void quitarCuarentena(const QString& archivo) {
    const QByteArray ruta = QFile::encodeName(archivo);
#ifdef __APPLE__
    ::removexattr(ruta.constData(), "com.apple.quarantine", 0);
#else
    ::removexattr(ruta.constData(), "com.apple.quarantine");
#endif
}
