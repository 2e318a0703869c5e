#include "solo_lectura.h"

#include <QDir>
#include <QFile>

QString carpetaSoloLectura(const CarpetaTemporal& carpeta) {
    const QString candidata = carpeta.ruta(QStringLiteral("solo-lectura"));
    QDir().mkpath(candidata);
    QFile::setPermissions(candidata, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile prueba(candidata + QStringLiteral("/prueba"));
    if (!prueba.open(QIODevice::WriteOnly))
        return candidata;
    QFile probarSys(QStringLiteral("/sys/.velmora-prueba"));
    return probarSys.open(QIODevice::WriteOnly) ? QString() : QStringLiteral("/sys");
}
