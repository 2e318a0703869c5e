#pragma once

#include "app/estado.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The text of launcher.cache: one record per item, "key TAB size TAB time TAB hash", records
// joined by line feeds, UTF-8 without a byte-order mark of its own.

/// The items of a cache file's content. Lines of another form are skipped one by one; content
/// that is not UTF-8 gives no items.
QHash<QString, ItemCache> leerTextoCache(const QByteArray& contenido);

/// The content of a cache file holding these items, in the map's order.
QByteArray textoCache(const QHash<QString, ItemCache>& cache);
