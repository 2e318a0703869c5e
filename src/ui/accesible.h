#pragma once

#include "ui/lectura.h"

#include <QAccessible>
#include <QtGlobal>

#include <functional>
#include <optional>

class VistaLauncher;

/// Makes the launcher view known to screen readers. Its children are first the pieces of the
/// state that it shows (the status line, the detail, the progress bar with its value, the
/// server and the player count, in that order), then each zone of the last drawing pass with
/// its name ("JUGAR"), its description, its role (button or link), whether it is enabled or
/// focused, and a press action. Installed once; the view calls it when created.
void instalarAccesibilidad();

/// The view's child that stands for the zone at this place of its zone list.
inline constexpr int primeraZonaAccesible = datosLeidos;

/// Tells screen readers that the zone at this place of the view's zone list has the focus.
void anunciarFoco(VistaLauncher& vista, qsizetype zona);

/// Tells screen readers what changed in the state that the view shows since it was last
/// called: a name change for each text that changed, a value change for the progress bar.
class AnuncioEstado {
public:
    void anunciar(VistaLauncher& vista);

    /// Hands an event to the platform's bridge to screen readers; tests observe it.
    std::function<void(QAccessibleEvent*)> enviar = &QAccessible::updateAccessibility;

private:
    // What the last call found; the first call only takes note.
    std::optional<Lectura> anterior_;
};
