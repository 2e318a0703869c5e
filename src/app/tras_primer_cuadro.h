#pragma once

#include <functional>

class QWidget;

/// Runs trabajo once widget has painted its first frame, on the next turn of the event loop,
/// after that frame has gone to the screen: for start-up work the player need not wait for
/// before seeing the window (the window icon, the menu and its shortcuts).
void trasPrimerCuadro(QWidget* widget, std::function<void()> trabajo);
