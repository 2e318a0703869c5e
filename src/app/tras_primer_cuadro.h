#pragma once

#include "base/reloj.h"

#include <functional>

class QWidget;

/// How long start-up work waits for a first frame that does not come: a window the desktop
/// never exposes (shown on another workspace) is not painted until the player goes there.
constexpr Milisegundos plazoPrimerCuadro{1000};

/// Runs trabajo once widget has painted its first frame, on the next turn of the event loop,
/// after that frame has gone to the screen, or after plazoPrimerCuadro without one: for start-up
/// work the player need not wait for before seeing the window. Nothing runs once widget is gone.
void trasPrimerCuadro(QWidget* widget, Reloj& reloj, std::function<void()> trabajo);
