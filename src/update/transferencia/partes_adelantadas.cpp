#include "update/transferencia/partes_adelantadas.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>

PartesAdelantadas::~PartesAdelantadas() {
    std::unique_lock cerrojo(mutex_);
    cancelado_ = true;
    if (pendiente_ && QThreadPool::globalInstance()->tryTake(pendiente_)) {
        delete pendiente_;
        pendiente_ = nullptr;
        corriendo_ = false;
    }
    cambio_.wait(cerrojo, [this] { return !corriendo_; });
    // Their transfers never began: the phase stopped first.
    for (auto& [parte, lista] : listas_) {
        lista.archivo.cerrar();
        if (!lista.error)
            descartarParte(parte);
    }
}

void PartesAdelantadas::adelantar(QString parte, Entrada entrada) {
    std::lock_guard cerrojo(mutex_);
    cola_.push_back({std::move(parte), std::move(entrada)});
}

ArchivoParte PartesAdelantadas::tomar(const QString& parte, const Entrada& entrada) {
    std::unique_lock cerrojo(mutex_);
    cambio_.wait(cerrojo, [&] { return enCurso_ != parte; });
    const auto lista = listas_.find(parte);
    if (lista == listas_.end()) {
        // Not started yet, or never queued: it goes now, and the job never sees it.
        if (const auto pedido = std::ranges::find(cola_, parte, &Pedido::parte);
            pedido != cola_.end())
            cola_.erase(pedido);
        arrancar();
        cerrojo.unlock();
        return empezarParte(parte, entrada);
    }
    Lista tomada = std::move(lista->second);
    listas_.erase(lista);
    arrancar();
    cerrojo.unlock();
    if (tomada.error)
        std::rethrow_exception(tomada.error);
    return std::move(tomada.archivo);
}

// Waking a thread of the pool costs about as much as starting a part file: the job starts once
// half of the room is free, and then fills it.
void PartesAdelantadas::arrancar() {
    if (corriendo_ || cancelado_ || cola_.empty() || qsizetype(listas_.size()) > adelanto / 2)
        return;
    corriendo_ = true;
    pendiente_ = QRunnable::create([this] { trabajar(); });
    QThreadPool::globalInstance()->start(pendiente_);
}

void PartesAdelantadas::trabajar() {
    std::unique_lock cerrojo(mutex_);
    pendiente_ = nullptr;
    while (!cancelado_ && !cola_.empty() && qsizetype(listas_.size()) < adelanto) {
        Pedido pedido = std::move(cola_.front());
        cola_.pop_front();
        enCurso_ = pedido.parte;
        cerrojo.unlock();
        Lista lista;
        try {
            lista.archivo = empezarParte(pedido.parte, pedido.entrada);
        } catch (...) {
            // Thrown by tomar(), to the transfer that asks for this part file.
            lista.error = std::current_exception();
        }
        cerrojo.lock();
        listas_.emplace(std::move(pedido.parte), std::move(lista));
        enCurso_.clear();
        cambio_.notify_all();
    }
    corriendo_ = false;
    cambio_.notify_all();
}
