#pragma once

#include "update/manifiesto.h"

#include <QList>
#include <QString>

/// Removes, below soporte, the part files (and their notes) of entries the manifest no longer
/// lists. Nothing else is touched: a file that is itself listed stays, whatever its name.
/// Failures are ignored.
void borrarPartesHuerfanas(const QString& soporte, const QList<Entrada>& entradas);
