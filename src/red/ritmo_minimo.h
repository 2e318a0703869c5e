#pragma once

#include "base/reloj.h"

#include <QtGlobal>

/// Tells a stalled transfer: one that has brought fewer than bytesMinimos within limite. A
/// server that drips a byte now and then keeps both the idle time-out and a "no byte at all"
/// watchdog quiet for as long as it likes; counting a minimum amount per period does not.
class RitmoMinimo {
public:
    static constexpr qint64 bytesMinimos = 1024;
    static constexpr Milisegundos limite{30'000};

    explicit RitmoMinimo(Milisegundos ahora) : marca_(ahora) {}

    /// Starts a new period now, with nothing counted (the answer's head has arrived).
    void reiniciar(Milisegundos ahora);
    /// Counts bytes that arrived now; once bytesMinimos have come since the period began, a new
    /// one begins.
    void llegaron(qint64 bytes, Milisegundos ahora);
    /// More than limite has passed since the period began.
    bool parado(Milisegundos ahora) const { return ahora - marca_ > limite; }

private:
    Milisegundos marca_;
    qint64 enPeriodo_ = 0;
};
