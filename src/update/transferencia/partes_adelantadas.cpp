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
        if (lista.empezada && !lista.error)
            descartarParte(parte);
    }
}

void PartesAdelantadas::adelantar(QString parte, Entrada entrada) {
    std::lock_guard cerrojo(mutex_);
    const auto [lista, nueva] = listas_.try_emplace(std::move(parte));
    if (!nueva)
        return;
    lista->second.entrada = std::move(entrada);
    cola_.push_back({&lista->first, &lista->second});
}

ArchivoParte PartesAdelantadas::tomar(const QString& parte, const Entrada& entrada) {
    std::unique_lock cerrojo(mutex_);
    cambio_.wait(cerrojo, [&] { return enCurso_ != parte; });
    const auto lista = listas_.find(parte);
    if (lista == listas_.end() || !lista->second.empezada) {
        // Not started yet, or never queued: it goes now, and the job never sees it.
        if (lista != listas_.end()) {
            std::erase_if(cola_,
                          [&](const Pedido& pedido) { return pedido.lista == &lista->second; });
            listas_.erase(lista);
        }
        arrancar();
        cerrojo.unlock();
        return empezarParte(parte, entrada);
    }
    Lista tomada = std::move(lista->second);
    listas_.erase(lista);
    --empezadas_;
    arrancar();
    cerrojo.unlock();
    if (tomada.error)
        std::rethrow_exception(tomada.error);
    return std::move(tomada.archivo);
}

// Waking a thread of the pool costs about as much as starting a part file: the job starts once
// half of the room is free, and then fills it.
void PartesAdelantadas::arrancar() {
    if (corriendo_ || cancelado_ || cola_.empty() || empezadas_ > adelanto / 2)
        return;
    corriendo_ = true;
    pendiente_ = QRunnable::create([this] { trabajar(); });
    QThreadPool::globalInstance()->start(pendiente_);
}

void PartesAdelantadas::trabajar() {
    std::unique_lock cerrojo(mutex_);
    pendiente_ = nullptr;
    while (!cancelado_ && !cola_.empty() && empezadas_ < adelanto) {
        // Its place stays while the lock is let go: only tomar() removes one, and never the one
        // being started.
        const Pedido pedido = cola_.front();
        cola_.pop_front();
        enCurso_ = *pedido.parte;
        cerrojo.unlock();
        ArchivoParte archivo;
        std::exception_ptr error;
        try {
            archivo = empezarParte(*pedido.parte, pedido.lista->entrada);
        } catch (...) {
            // Thrown by tomar(), to the transfer that asks for this part file.
            error = std::current_exception();
        }
        cerrojo.lock();
        pedido.lista->archivo = std::move(archivo);
        pedido.lista->error = std::move(error);
        pedido.lista->empezada = true;
        ++empezadas_;
        enCurso_.clear();
        cambio_.notify_all();
    }
    corriendo_ = false;
    cambio_.notify_all();
}
