/*
 * Keeps a single refused hash in a small text file; asking about a different one erases it.
 */
#include "update/relevo/rechazos.h"

#include "settings/soporte.h"

#include <QFile>
#include <QSaveFile>

QString archivoRechazos() {
    return soporte() + QStringLiteral("/launcher.rechazado");
}

bool rechazoVigente(const QString& hash) {
    QFile archivo(archivoRechazos());
    if (!archivo.open(QIODevice::ReadOnly))
        return false;
    const QString anotado = QString::fromUtf8(archivo.readAll()).trimmed();
    archivo.close();
    if (anotado == hash)
        return true;
    QFile::remove(archivoRechazos());
    return false;
}

void anotarRechazo(const QString& hash) {
    QSaveFile archivo(archivoRechazos());
    if (!archivo.open(QIODevice::WriteOnly))
        return;
    // The newline is trimmed off again before comparing.
    archivo.write(hash.toUtf8() + '\n');
    // QSaveFile replaces the old record only here, so a failed write leaves it whole.
    archivo.commit();
}
