#pragma once

#include "estado/estado.h"
#include "update/manifiesto.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

// The text of launcher.cache: one record per item, "key TAB size TAB time TAB hash", records
// joined by line feeds, UTF-8 without a byte-order mark of its own.

/// The items of a cache file's content. Lines of another form are skipped one by one; content
/// that is not UTF-8 gives no items. An item whose key is the path of one of the entries, and
/// whose hash is that entry's, shares the entry's texts: an installed file's path and hash are
/// then held once.
QHash<QString, ItemCache> leerTextoCache(QByteArrayView contenido,
                                         const QList<Entrada>& entradas = {});

/// The content of a cache file holding these items: those whose key is an entry's path in the
/// entries' order, then the others in the map's order.
QByteArray textoCache(const QHash<QString, ItemCache>& cache, const QList<Entrada>& entradas = {});
