#include "app/velocimetro.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr Milisegundos ventana{1000};
constexpr double constanteSegundos = 10.0;

} // namespace

void Velocimetro::medir(Milisegundos ahora, qint64 hecho, qint64 total) {
    if (total != total_ || (!lecturas_.empty() && hecho < lecturas_.back().second)) {
        lecturas_.clear();
        suavizada_.reset();
        total_ = total;
    }
    if (lecturas_.empty()) {
        inicio_ = ahora;
    } else if (ahora <= lecturas_.back().first) {
        return;
    }
    const Milisegundos anterior = lecturas_.empty() ? ahora : lecturas_.back().first;
    lecturas_.emplace_back(ahora, hecho);
    // Keep one reading at least a second old, and none older than needed.
    while (lecturas_.size() > 2 && ahora - lecturas_[1].first >= ventana)
        lecturas_.pop_front();

    const std::optional<qint64> actual = velocidad();
    if (!actual)
        return;
    // An exponential average of the current speed, weighted by the time each reading covers.
    // Until the constant has passed it weighs as an average since the start, so that the first
    // burst does not set the estimate.
    const double segundos = double((ahora - anterior).count()) / 1000.0;
    const double desdeInicio = double((ahora - inicio_).count()) / 1000.0;
    const double peso = 1.0 - std::exp(-segundos / std::min(constanteSegundos, desdeInicio));
    suavizada_ = suavizada_ ? *suavizada_ + peso * (double(*actual) - *suavizada_) : *actual;
}

std::optional<qint64> Velocimetro::velocidad() const {
    if (lecturas_.size() < 2)
        return std::nullopt;
    const auto& [desde, hechoDesde] = lecturas_.front();
    const auto& [hasta, hechoHasta] = lecturas_.back();
    return (hechoHasta - hechoDesde) * 1000 / (hasta - desde).count();
}

std::optional<qint64> Velocimetro::restante() const {
    if (!suavizada_ || *suavizada_ < 1.0 || lecturas_.empty())
        return std::nullopt;
    return qint64(std::ceil(double(total_ - lecturas_.back().second) / *suavizada_));
}
