#pragma once

#include <QIcon>
#include <QString>

/// The launcher's id on the desktop: the name of its desktop entry (without ".desktop") and of
/// its icon in the hicolor theme.
QString idEscritorio();

/// The icon at every size found in the hicolor theme of the launcher's own layout
/// (../share/icons/hicolor beside its bin/ folder, so also in the build tree), else from the
/// desktop's icon theme.
QIcon iconoLauncher();

/// Tells the desktop who this process is, before any window shows: the desktop file name (the
/// app id of Wayland, which docks match against the entry).
void integrarEscritorio();
