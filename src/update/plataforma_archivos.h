#pragma once

#include <QString>

// The few file-system calls that Qt does not offer, kept in one place.

/// Creates a folder with every missing parent (an existing folder is fine). Throws
/// ErrorPlataforma with the operating system's description when it cannot.
void crearCarpeta(const QString& carpeta);

/// Removes the download-quarantine attribute, where the platform has extended attributes.
/// A failure is ignored.
void quitarCuarentena(const QString& archivo);

/// Sets mode 0755. A failure is ignored.
void hacerEjecutable(const QString& archivo);
