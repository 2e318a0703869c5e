#pragma once

#include <QString>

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
