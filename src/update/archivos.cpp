#include "update/archivos.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Exact truncation toward zero of seconds + nanoseconds; a double would round some
// sub-millisecond times up across a millisecond boundary.
qint64 milisegundos(const timespec& momento) {
    const qint64 ms = qint64(momento.tv_sec) * 1000;
    const qint64 resto = momento.tv_nsec;
    return momento.tv_sec >= 0 ? ms + resto / 1'000'000 : ms + (resto + 999'999) / 1'000'000;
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
