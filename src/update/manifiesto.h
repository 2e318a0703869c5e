#pragma once

#include <QList>
#include <QString>

/// One file the patch server publishes.
struct Entrada {
    /// Expected SHA-256 as written in the manifest; compared exactly with hex() of a digest.
    QString hash;
    qint64 size = 0;
    /// Fetched only when missing; a present file is left alone whatever its content.
    bool soloSiFalta = false;
    /// Path relative to the data folder, with "/" separators.
    QString ruta;
    /// Path relative to the patch server's base URL.
    QString remota;

    bool operator==(const Entrada&) const = default;
};

struct Manifiesto {
    QString version;
    QList<Entrada> entradas;
};

/// Parses the manifest text. Throws ErrorLauncher for a path that could leave the data folder
/// and for a manifest without entries.
Manifiesto leerManifiesto(QStringView texto);
