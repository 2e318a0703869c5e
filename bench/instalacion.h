#pragma once

#include "banco.h"
#include "support/carpeta_temporal.h"

#include <QFile>

namespace banco {

/// An installed, up-to-date game for whole-process runs: a copy of the launcher with its own
/// launcher.cfg, a data folder holding the tree, and the tree's manifest behind a file URL.
struct Instalacion {
    Instalacion(int archivos, qint64 bytes) {
        rutas = crearArbol(juego(QString()), archivos, bytes);
        QDir().mkpath(carpeta.ruta(QStringLiteral("servidor")));
        banco::ejecutar(
            QStringLiteral(VELMORA_MANIFIESTO),
            {juego(QString()), carpeta.ruta(QStringLiteral("servidor/manifest_mac.txt"))});
        QDir().mkpath(carpeta.ruta(QStringLiteral("app")));
        QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), launcher());
        carpeta.escribir(QStringLiteral("app/launcher.cfg"),
                         "url = file://" + QFile::encodeName(carpeta.ruta("servidor")) + "/\n");
        entorno.insert(QStringLiteral("XDG_DATA_HOME"), carpeta.ruta(QStringLiteral("datos")));
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QString launcher() const { return carpeta.ruta(QStringLiteral("app/VELMORA")); }
    QString juego(const QString& ruta) const {
        return carpeta.ruta(QStringLiteral("datos/VELMORA/")) + ruta;
    }
    void ejecutar(const QString& modo) const { banco::ejecutar(launcher(), {modo}, entorno); }

    CarpetaTemporal carpeta;
    QStringList rutas;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
};

} // namespace banco
