#pragma once

#include "carpeta_temporal.h"

#include <QString>

/// A folder in which this process cannot create files: a folder of the temporary one without
/// write permission, or, for root, whom folder modes do not stop, /sys. Empty when there is
/// none.
QString carpetaSoloLectura(const CarpetaTemporal& carpeta);
