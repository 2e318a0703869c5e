#pragma once

#include "base/procesos.h"

#include <QString>
#include <QStringList>

// The game client as a running program: what starting it runs, and whether it runs now.

/// What the launcher shows while the game client runs and files wait to be replaced.
inline const QString estadoJuegoAbierto = QStringLiteral("El juego está abierto");
inline const QString detalleJuegoAbierto = QStringLiteral("Ciérralo para actualizar.");

/// The program that starting the game at this location runs: the location itself, or for an
/// application bundle (a folder) Contents/MacOS/ and the folder's name without ".app".
QString programaDelJuego(const QString& juego);

/// Whether a game client of this location runs, started by the launcher or not: a process whose
/// executable is the game's program or, for a bundle, any program inside the bundle. ejecutables
/// are the running ones as ejecutablesEnMarcha lists them.
bool juegoAbierto(const QString& juego, const QStringList& ejecutables = ejecutablesEnMarcha());
