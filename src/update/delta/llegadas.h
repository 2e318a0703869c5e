#pragma once

#include "update/delta/plan_delta.h"

#include <QList>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <vector>

/// The ranges of the part file that the fetch has completed, told as each one arrives and
/// awaited by the assembly that runs beside the fetch on other threads.
class Llegadas {
public:
    /// A range of the new file is now whole in the part file.
    void llego(RangoBytes rango);
    /// No range arrives after this one: the fetch has ended.
    void terminar();
    /// The pieces of `rango` that have not arrived yet, in order.
    QList<RangoBytes> faltanEn(RangoBytes rango) const;
    /// Waits until the whole of `rango` has arrived; false when parar comes first, or when the
    /// fetch ended without it.
    bool esperar(RangoBytes rango, std::stop_token parar);

private:
    bool cubierto(RangoBytes rango) const;

    mutable std::mutex cerrojo_;
    std::condition_variable_any cambio_;
    /// Sorted and disjoint, ranges that touch merged.
    std::vector<RangoBytes> rangos_;
    bool terminadas_ = false;
};
