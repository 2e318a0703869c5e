/*
 * Simulates time for tests: nothing moves until avanzar() is called, directly or by esperar(), and
 * due actions run inside that call.
 */
#include "reloj_prueba.h"

#include <QCoro/QCoroTimer>

namespace {

// Owns the scheduled action; the clock keeps only a weak reference, so destroying this object
// cancels the beat.
class LatidoPrueba : public Latido {
public:
    explicit LatidoPrueba(std::shared_ptr<RelojPrueba::Programado> programado)
        : programado_(std::move(programado)) {}

private:
    std::shared_ptr<RelojPrueba::Programado> programado_;
};

} // namespace

QCoro::Task<> RelojPrueba::esperar(Milisegundos tiempo) {
    esperas_.push_back(tiempo);
    avanzar(tiempo);
    // Let the event loop run once, as a real pause would.
    co_await QCoro::sleepFor(Milisegundos(0));
}

std::unique_ptr<Latido> RelojPrueba::cada(Milisegundos intervalo, std::function<void()> accion) {
    auto programado =
        std::make_shared<Programado>(Programado{intervalo, ahora_ + intervalo, std::move(accion)});
    programados_.push_back(programado);
    return std::make_unique<LatidoPrueba>(std::move(programado));
}

void RelojPrueba::avanzar(Milisegundos tiempo) {
    const Milisegundos destino = ahora_ + tiempo;
    // Runs due beats in time order, with ahora_ set to each one's moment. From 0, advancing 2500
    // with an interval of 1000 runs it at 1000 and 2000, leaving the next at 3000.
    for (;;) {
        std::shared_ptr<Programado> siguiente;
        for (const auto& debil : programados_) {
            auto programado = debil.lock();
            if (programado && programado->proximo <= destino &&
                (!siguiente || programado->proximo < siguiente->proximo))
                siguiente = programado;
        }
        if (!siguiente)
            break;
        ahora_ = siguiente->proximo;
        // Moved on before the action runs, so a nested avanzar() does not repeat this beat.
        siguiente->proximo += siguiente->intervalo;
        siguiente->accion();
    }
    ahora_ = destino;
    std::erase_if(programados_, [](const auto& debil) { return debil.expired(); });
}
