#pragma once

#include <QString>
#include <QStringList>

/// The product's display name; it names the data folder, the window and the executable.
inline const QString nombreApp = QStringLiteral("VELMORA");

/// Computes the per-user data folder that holds the game, the cache, part files and the game's
/// settings: the platform's user data location plus nombreApp. Only the location is computed;
/// the update run creates the folder. Answers false when the platform reports no such location.
bool calcularSoporte();

/// The data folder computed by calcularSoporte, without a trailing "/".
const QString& soporte();

/// The folder beside which launcher.cfg and the launcher's own files live: the folder of the
/// executable, or on macOS the folder that holds the application bundle.
QString carpetaEjecutable();

/// The launcher's resources folder: resources/ beside the executable, or the bundle's
/// Contents/Resources on macOS.
QString carpetaRecursos();

/// Where an installed launcher keeps its files: share/velmora/ beside the bin/ folder of its
/// executable (for ~/.local/bin, /usr/bin or /usr/games). Inside a macOS bundle,
/// Contents/Resources.
QString carpetaCompartida();

/// Where a system package keeps launcher.cfg: etc/velmora/ beside the usr/ folder of an
/// executable in usr/bin or usr/games (/etc/velmora for /usr/games/VELMORA); empty for any
/// other layout.
QString carpetaSistema();

/// Where launcher.cfg is looked for, in order: beside the executable, in its resources folder,
/// in the package's etc/velmora/, in the installed layout's share/velmora/. An empty entry is
/// skipped.
QStringList carpetasAjustes();

/// Where the images are looked for, in order: the resources folder, then share/velmora/resources.
QStringList carpetasImagenes();
