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

// Entries are moved as bytes when the list grows, so a large manifest's list is not copied.
Q_DECLARE_TYPEINFO(Entrada, Q_RELOCATABLE_TYPE);

struct Manifiesto {
    QString version;
    QList<Entrada> entradas;
};

/// More entries than any game client has. An entry costs about a hundred bytes more than its
/// shortest line, so without this bound a manifest of tiny lines would take many times its own
/// size in memory.
inline constexpr qsizetype maximoEntradasManifiesto = 1'000'000;

/// Parses the manifest text. Throws ErrorLauncher for a path that could leave the data folder,
/// names a folder or holds a control character, for a manifest without entries and for one
/// with more than maximoEntradasManifiesto entries.
Manifiesto leerManifiesto(QStringView texto);
