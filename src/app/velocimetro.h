#pragma once

#include "base/reloj.h"

#include <QtGlobal>

#include <deque>
#include <optional>
#include <utility>

/// Download speed and time left from readings of the bytes done. The current speed is taken
/// over the last second; the time left comes from a speed smoothed over about ten seconds, so
/// that it counts down steadily instead of jumping with every burst of the connection.
class Velocimetro {
public:
    /// A reading: hecho of total bytes at time ahora. Fewer bytes than before, or another total,
    /// start a new measurement.
    void medir(Milisegundos ahora, qint64 hecho, qint64 total);

    /// Bytes per second over the last second; empty until two readings a moment apart exist.
    std::optional<qint64> velocidad() const;
    /// Whole seconds left at the smoothed speed; empty while that speed is unknown or zero.
    std::optional<qint64> restante() const;

private:
    std::deque<std::pair<Milisegundos, qint64>> lecturas_;
    std::optional<double> suavizada_;
    Milisegundos inicio_{0};
    qint64 total_ = 0;
};
