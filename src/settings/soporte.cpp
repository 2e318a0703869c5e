/*
 * Derives the launcher's folders from two roots: the platform's user data location and the folder
 * of the executable. The data folder is computed once by calcularSoporte and then read through
 * soporte(), which answers an empty path until that has succeeded. The other folders are worked
 * out anew on each call, so they need the application object.
 */
#include "settings/soporte.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

QString& soporteCalculado() {
    static QString ruta;
    return ruta;
}

} // namespace

bool calcularSoporte() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return false;
    soporteCalculado() = QDir::cleanPath(base + u'/' + nombreApp);
    return true;
}

const QString& soporte() {
    return soporteCalculado();
}

QString carpetaEjecutable() {
    QDir dir(QCoreApplication::applicationDirPath());
#ifdef Q_OS_MACOS
    // From X.app/Contents/MacOS, three levels up is the folder that holds X.app.
    dir.cd(QStringLiteral("../../.."));
#endif
    return dir.absolutePath();
}

QString carpetaRecursos() {
#ifdef Q_OS_MACOS
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../Resources"));
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
#endif
}

QString carpetaCompartida() {
#ifdef Q_OS_MACOS
    return carpetaRecursos();
#else
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/velmora"));
#endif
}

QString carpetaSistema() {
#ifdef Q_OS_MACOS
    return {};
#else
    // Debian keeps a package's configuration in /etc, outside the /usr tree the package owns.
    const QString prefijo =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    // Both /usr/bin and /usr/games give /usr; /usr/local/bin gives /usr/local and so no system
    // folder.
    if (!prefijo.endsWith(QStringLiteral("/usr")))
        return {};
    return QDir::cleanPath(prefijo + QStringLiteral("/../etc/velmora"));
#endif
}

QStringList carpetasAjustes() {
    // The order is the priority, since Config::leer stops at the first folder with a launcher.cfg.
    return {carpetaEjecutable(), carpetaRecursos(), carpetaSistema(), carpetaCompartida()};
}

QStringList carpetasImagenes() {
    return {carpetaRecursos(), carpetaCompartida() + QStringLiteral("/resources")};
}
