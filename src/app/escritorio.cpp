/*
 * Ties the process to its desktop entry and icon through a single id, which names the entry, the
 * icon files and the theme lookup alike.
 */
#include "app/escritorio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

QString idEscritorio() {
    return QStringLiteral(VELMORA_ID);
}

QIcon iconoLauncher() {
    const QDir hicolor(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/../share/icons/hicolor"));
    QIcon icono;
    for (const QString& tamano : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString archivo =
            hicolor.filePath(tamano + QStringLiteral("/apps/") + idEscritorio() + ".png");
        // A size folder may lack this icon; if none has it, icono stays null and the theme is
        // asked instead.
        if (QFileInfo::exists(archivo))
            icono.addFile(archivo);
    }
    return icono.isNull() ? QIcon::fromTheme(idEscritorio()) : icono;
}

void integrarEscritorio() {
    QGuiApplication::setDesktopFileName(idEscritorio());
}
