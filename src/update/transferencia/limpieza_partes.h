#pragma once

#include "update/manifiesto.h"

#include <QList>
#include <QString>

/// Removes, below soporte, the part files (and their notes) of entries the manifest no longer
/// lists. Nothing else is touched: a file that is itself listed stays, whatever its name.
/// Failures are ignored.
void borrarPartesHuerfanas(const QString& soporte, const QList<Entrada>& entradas);

/// Notes in the data folder that a download has begun, so part files may be left behind if it
/// does not end. Failures are ignored.
void anotarPartes(const QString& soporte);

/// After a successful run: removes the orphan part files, walking the data folder only when a
/// download has begun since the last clean-up, so a routine check never walks it.
void limpiarPartesAnotadas(const QString& soporte, const QList<Entrada>& entradas);
