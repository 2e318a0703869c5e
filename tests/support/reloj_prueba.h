#pragma once

#include "update/reloj.h"

#include <vector>

/// Time for tests: a wait is recorded and passes at once (the clock moves forward by it), and
/// repeating timers fire only as the clock moves, through esperar or avanzar.
class RelojPrueba : public Reloj {
public:
    Milisegundos ahora() const override { return ahora_; }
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
    std::vector<Milisegundos> esperas_;
    std::vector<std::weak_ptr<Programado>> programados_;
};
