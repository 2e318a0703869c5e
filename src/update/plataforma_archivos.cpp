#include "update/plataforma_archivos.h"

#include "update/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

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

} // namespace

void crearCarpeta(const QString& carpeta) {
    if (QDir().mkpath(carpeta))
        return;
    // mkpath only says false: walk the path ourselves to learn why from the system.
    const QString absoluta = QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath());
    QString camino;
    for (const QString& pieza : absoluta.split(u'/', Qt::SkipEmptyParts)) {
        camino += u'/' + pieza;
        if (QFileInfo(camino).isDir())
            continue;
        if (::mkdir(QFile::encodeName(camino).constData(), 0777) != 0 && errno != EEXIST)
            throw ErrorPlataforma(qt_error_string(errno));
        if (!QFileInfo(camino).isDir())
            throw ErrorPlataforma(qt_error_string(ENOTDIR));
    }
    throw ErrorPlataforma(qt_error_string(EIO));
}

void quitarCuarentena(const QString& archivo) {
#ifdef VELMORA_XATTR
    const QByteArray ruta = QFile::encodeName(archivo);
#ifdef __APPLE__
    ::removexattr(ruta.constData(), "com.apple.quarantine", 0);
#else
    // Linux refuses names outside the user namespace; the call is kept for parity.
    ::removexattr(ruta.constData(), "com.apple.quarantine");
#endif
#else
    Q_UNUSED(archivo);
#endif
}

void hacerEjecutable(const QString& archivo) {
    ::chmod(QFile::encodeName(archivo).constData(), 0755);
}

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
