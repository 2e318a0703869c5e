#pragma once

#include <QAction>
#include <QList>

/// Builds the application menu once: "Ocultar VELMORA", "Minimizar", a separator and "Salir de
/// VELMORA", with their Ctrl (Command on macOS) shortcuts, in the global menu bar on macOS.
void construirMenu();

/// The menu's actions; a window adds them so their shortcuts work where no menu bar is shown.
/// Each acts on the active window, whichever it is.
QList<QAction*> accionesMenu();
