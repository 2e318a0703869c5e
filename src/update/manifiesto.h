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

/// The name a path's file has on a disk that ignores case: "./" steps and doubled "/" dropped,
/// case folded. Entries with one key land on one file.
QString claveDestino(const QString& ruta);

/// Whether the path lands on a file the launcher keeps in the data folder (launcher.cache and
/// its kin, with the temporary files they are written through) or on a part file or one of its
/// companions.
bool esArchivoDelLauncher(QStringView ruta);

/// Whether the path holds a character that no entry's path may hold (see esControl), or U+FFFD,
/// which is what bytes that are not UTF-8 decode to.
bool rutaConControl(QStringView ruta);

/// Parses the manifest text. Throws ErrorLauncher for a path that could leave the data folder,
/// names a folder, lands on one of the launcher's own files or holds a control character, for
/// two entries of one file with different contents, for a manifest without entries and for one
/// with more than maximoEntradasManifiesto entries. Entries of one file with the same hash and
/// size count once: the first stays.
Manifiesto leerManifiesto(QStringView texto);

/// The manifest text: an optional "#version" line, then one line per entry; the remote path is
/// written only where it differs from the local one.
QString textoManifiesto(const QString& version, const QList<Entrada>& entradas);
