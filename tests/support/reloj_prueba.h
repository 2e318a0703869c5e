#pragma once

#include "base/reloj.h"

#include <vector>

/// Time for tests: a wait is recorded and passes at once (the clock moves forward by it), and
/// repeating timers fire only as the clock moves, through esperar or avanzar.
class RelojPrueba : public Reloj {
public:
    Milisegundos ahora() const override { return ahora_; }
    /// A fixed calendar date when the test started, moved on as the clock moves.
    std::chrono::sys_seconds fecha() const override {
        return origenFecha_ + std::chrono::floor<std::chrono::seconds>(ahora_);
    }
    /// Sets the calendar date of this moment.
    void ponerFecha(std::chrono::sys_seconds fecha) {
        origenFecha_ = fecha - std::chrono::floor<std::chrono::seconds>(ahora_);
    }
    QCoro::Task<> esperar(Milisegundos tiempo) override;
    std::unique_ptr<Latido> cada(Milisegundos intervalo, std::function<void()> accion) override;

    /// Moves the clock forward, firing every repeating timer that falls due on the way.
    void avanzar(Milisegundos tiempo);

    /// Every wait asked for, in order.
    const std::vector<Milisegundos>& esperas() const { return esperas_; }

    struct Programado {
        Milisegundos intervalo;
        Milisegundos proximo;
        std::function<void()> accion;
    };

private:
    Milisegundos ahora_{0};
    std::chrono::sys_seconds origenFecha_{
        std::chrono::sys_days{std::chrono::year{2026} / std::chrono::January / 1}};
    std::vector<Milisegundos> esperas_;
    std::vector<std::weak_ptr<Programado>> programados_;
};
