#include "update/plataforma_archivos.h"

#include "update/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define VELMORA_XATTR 1
#endif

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
