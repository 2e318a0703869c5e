#pragma once

#include "update/delta/tabla_bloques.h"

#include <QString>

#include <atomic>
#include <memory>

class CopiaBloques;

/// Where each block of the new file comes from: an offset in the old file, or one of the two
/// marks below.
class OrigenBloques {
public:
    static constexpr qint64 falta = -1;
    /// Already in the part file (fetched before, a prefix left by a plain download, or copied
    /// there during the search).
    static constexpr qint64 enParte = -2;

    explicit OrigenBloques(qint64 bloques);

    qint64 bloques() const { return bloques_; }
    qint64 de(qint64 bloque) const { return origen_[bloque].load(std::memory_order_relaxed); }
    void poner(qint64 bloque, qint64 origen) {
        origen_[bloque].store(origen, std::memory_order_relaxed);
    }
    /// Records a place in the old file for a block still missing; false when it had one.
    bool hallar(qint64 bloque, qint64 origen) {
        qint64 esperado = falta;
        return origen_[bloque].compare_exchange_strong(esperado, origen, std::memory_order_relaxed);
    }

private:
    qint64 bloques_;
    std::unique_ptr<std::atomic<qint64>[]> origen_;
};

struct Busqueda {
    /// Empty when the old file was read to its end; else the system's reason.
    QString error;
};

/// Finds the blocks of the table in the old file at every byte offset (so inserted or removed
/// bytes shift nothing), as zsync does: a weak match is confirmed by MD4, and after a match the
/// search jumps past the matched blocks. The file is cut into segments searched by several
/// threads, each reading large sequential pieces; a window may run past a segment's end, so no
/// offset is missed. Blocks found go into `origen` (only those still missing) and their bytes
/// into `hallados`, which other threads may read for progress; `copia`, when given, is offered
/// each stretch of blocks found. `hilos` 0 picks the number of threads from the cores and the
/// file's size. Blocks; run it off the UI thread.
Busqueda buscarBloques(const TablaBloques& tabla, const QString& viejo, OrigenBloques& origen,
                       std::atomic<qint64>& hallados, CopiaBloques* copia = nullptr, int hilos = 0);
