/*
 * Supplies real time from the system clocks and Qt's event loop: time elapsed since construction,
 * calendar time, a pause and a repeating call.
 */
#include "base/reloj.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace {

class LatidoReal : public Latido {
public:
    LatidoReal(Milisegundos intervalo, std::function<void()> accion) {
        temporizador_.setInterval(intervalo);
        // With no context object the action runs in the thread that emits timeout; destroying the
        // timer ends the calls.
        QObject::connect(&temporizador_, &QTimer::timeout, std::move(accion));
        temporizador_.start();
    }

private:
    QTimer temporizador_;
};

} // namespace

RelojReal::RelojReal() : origen_(std::chrono::steady_clock::now()) {}

Milisegundos RelojReal::ahora() const {
    // The steady clock ignores changes to the system date, so measured intervals never run
    // backwards.
    return std::chrono::duration_cast<Milisegundos>(std::chrono::steady_clock::now() - origen_);
}

std::chrono::sys_seconds RelojReal::fecha() const {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

QCoro::Task<> RelojReal::esperar(Milisegundos tiempo) {
    co_await QCoro::sleepFor(tiempo);
}

std::unique_ptr<Latido> RelojReal::cada(Milisegundos intervalo, std::function<void()> accion) {
    return std::make_unique<LatidoReal>(intervalo, std::move(accion));
}
