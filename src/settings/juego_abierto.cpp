#include "settings/juego_abierto.h"

#include <QFileInfo>

namespace {

// The system names a running executable by its resolved path. A game that is gone from the disk
// can still run; its folder then gives the resolved path.
QString rutaResuelta(const QString& ruta) {
    const QFileInfo archivo(ruta);
    if (const QString resuelta = archivo.canonicalFilePath(); !resuelta.isEmpty())
        return resuelta;
    if (const QString carpeta = QFileInfo(archivo.absolutePath()).canonicalFilePath();
        !carpeta.isEmpty())
        return carpeta + u'/' + archivo.fileName();
    return archivo.absoluteFilePath();
}

} // namespace

QString programaDelJuego(const QString& juego) {
    const QFileInfo donde(juego);
    if (!donde.isDir())
        return donde.absoluteFilePath();
    QString nombre = donde.fileName();
    if (nombre.endsWith(QStringLiteral(".app")))
        nombre.chop(4);
    return donde.absoluteFilePath() + QStringLiteral("/Contents/MacOS/") + nombre;
}

bool juegoAbierto(const QString& juego, const QStringList& ejecutables) {
    const QString resuelto = rutaResuelta(juego);
    // A bundle may hold helper programs beside its main one; each runs the bundle's files.
    const bool esPaquete = QFileInfo(juego).isDir();
    const QString dentro = resuelto + u'/';
    for (const QString& ejecutable : ejecutables) {
        if (esPaquete ? ejecutable.startsWith(dentro) : ejecutable == resuelto)
            return true;
    }
    return false;
}
