#pragma once

#include <QImage>
#include <QString>

/// Looks up one of the launcher's images: the file of that name in the resources folder, so an
/// operator can replace it; else the copy compiled into the program; else a null image.
QImage cargarImagen(const QString& nombre);
