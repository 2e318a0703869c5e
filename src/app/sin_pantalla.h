#pragma once

#include <QString>

/// Watches the creation of the application object of a window start. Where no window system
/// answers, Qt ends the process from inside that constructor, after an English text that tells
/// the player to reinstall. While a guard lives, the process ends instead with one Spanish line
/// on standard error and in the support log, and with the status salida; Qt's own platform
/// warnings of that moment are held and, when the window system did answer, passed on.
class GuardiaPantalla {
public:
    static constexpr int salida = 6;

    GuardiaPantalla();
    ~GuardiaPantalla();
    GuardiaPantalla(const GuardiaPantalla&) = delete;
    GuardiaPantalla& operator=(const GuardiaPantalla&) = delete;

    /// The line for the display variables as found (an empty text for an unset one).
    static QString mensaje(const QString& display, const QString& wayland);
};
