#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// The headless mode as its arguments ask for it.
struct OpcionesSinVentana {
    bool reparar = false;
    /// One JSON object per line instead of the tab-separated lines.
    bool json = false;
};

/// Reads the arguments of a headless run (the program path first): exactly one of
/// "--actualizar" and "--reparar", optionally "--json". Empty for anything else.
std::optional<OpcionesSinVentana> leerOpcionesSinVentana(const QStringList& argumentos);

/// The one-line usage of the headless mode, for standard error.
QString usoSinVentana();

/// The text that "--help" or "--version" asks for (the first of them given), if any.
std::optional<QString> textoInformativo(const QStringList& argumentos);

/// "VELMORA" and the launcher's version.
QString textoVersion();
