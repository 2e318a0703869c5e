#pragma once

#include "update/delta/buscador_bloques.h"

#include <QString>

struct Ensamblado {
    /// hex() of the SHA-256 of the part file as assembled; empty on failure.
    QString hash;
    /// The system's reason when a read or write failed.
    QString error;
};

/// Completes the part file in one pass in file order: blocks found in the old file are copied
/// to their place, blocks already in the part file are read, and every byte enters the SHA-256
/// on the way, so the verification costs no second pass. Every block must have a source.
/// Blocks; run it off the UI thread.
Ensamblado ensamblarDelta(const QString& viejo, const QString& parte, const OrigenBloques& origen,
                          qint64 tamBloque, qint64 largo);
