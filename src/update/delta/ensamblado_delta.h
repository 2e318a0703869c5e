#pragma once

#include "update/delta/buscador_bloques.h"

#include <QString>

#include <stop_token>

class Llegadas;

struct Ensamblado {
    /// hex() of the SHA-256 of the part file as assembled; empty unless it was completed.
    QString hash;
    /// The system's reason when a read or a write failed, or the stop.
    QString error;
};

/// Completes the part file in one pass in file order, on three threads: one reads each piece
/// (a block found in the old file from there, a block already in the part file or fetched from
/// the part file), one writes the old file's pieces to their place, one puts every byte into the
/// SHA-256, so the verification costs no second pass and neither the disk nor the hash waits for
/// the other. The fetch may still be running: a block without a source waits until `llegadas`
/// has its range. A failure on any thread stops the others, and so does `parar`; every thread
/// has ended when it returns. Blocks; run it off the UI thread.
Ensamblado ensamblarDelta(const QString& viejo, const QString& parte, const OrigenBloques& origen,
                          qint64 tamBloque, qint64 largo, Llegadas& llegadas,
                          std::stop_token parar);
