#pragma once

#include <QString>

// The data folder's record of launcher builds that were tried and refused: the hash of the
// one the manifest lists, on one line. A refused build is neither fetched nor tried again
// while the manifest lists it; once the manifest lists another, the record is dropped.

/// The record's file in the data folder.
QString archivoRechazos();

/// Whether hash is the refused build. A record of any other hash is dropped on the way: the
/// manifest no longer lists that build. Never fails.
bool rechazoVigente(const QString& hash);

/// Records hash as refused. A failure to write is ignored: the build is then tried, and
/// refused, once more at the next run.
void anotarRechazo(const QString& hash);
