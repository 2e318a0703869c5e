#pragma once

#include "ui/imagenes.h"

#include <QByteArray>
#include <QString>

#include <optional>

/// The view's artwork kept between starts in one file: decoding the scene and the logo and
/// composing the band took longer than the rest of the start-up before the window, and they
/// change only with the artwork files. The file holds both images' pixels as they were made,
/// under a key that names what they were made from (claveImagenes).
namespace cacheImagenes {

/// The artwork stored in archivo under clave; nothing when the file is missing, was made from
/// something else, or is cut short or damaged.
std::optional<ImagenesVista> leer(const QString& archivo, const QByteArray& clave);
/// Replaces archivo with the artwork under clave, whole or not at all; false when it cannot.
bool escribir(const QString& archivo, const QByteArray& clave, const ImagenesVista& imagenes);

} // namespace cacheImagenes
