#include "update/transferencia/cierres_en_lote.h"

#include <QRunnable>

#include <algorithm>

CierresEnLote::CierresEnLote(int tanda) : tanda_(std::size_t(std::max(tanda, 1))) {
    piscina_.setMaxThreadCount(1);
}

CierresEnLote::~CierresEnLote() {
    std::unique_lock cerrojo(mutex_);
    if (pendiente_ && piscina_.tryTake(pendiente_)) {
        delete pendiente_;
        pendiente_ = nullptr;
        corriendo_ = false;
    }
    parado_.wait(cerrojo, [this] { return !corriendo_; });
}

void CierresEnLote::encolar(CierrePendiente& cierre) {
    std::lock_guard cerrojo(mutex_);
    cola_.push_back(&cierre);
    // A job under way takes it before it stops.
    if (corriendo_)
        return;
    if (cola_.size() >= tanda_) {
        arrancar();
        return;
    }
    // Closes queued in the rest of this turn go with it.
    if (std::exchange(arranquePendiente_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::lock_guard cerrojo(mutex_);
            arranquePendiente_ = false;
            arrancar();
        },
        Qt::QueuedConnection);
}

bool CierresEnLote::retirar(CierrePendiente& cierre) {
    std::lock_guard cerrojo(mutex_);
    std::erase(hechas_, &cierre);
    const auto enCola = std::ranges::find(cola_, &cierre);
    if (enCola == cola_.end())
        return false;
    cola_.erase(enCola);
    return true;
}

void CierresEnLote::hecha(CierrePendiente& cierre) {
    std::lock_guard cerrojo(mutex_);
    hechas_.push_back(&cierre);
    if (std::exchange(avisoPendiente_, true))
        return;
    QMetaObject::invokeMethod(this, &CierresEnLote::avisar, Qt::QueuedConnection);
}

// Called with the mutex held.
void CierresEnLote::arrancar() {
    if (corriendo_ || cola_.empty())
        return;
    corriendo_ = true;
    pendiente_ = QRunnable::create([this] { trabajar(); });
    piscina_.start(pendiente_);
}

void CierresEnLote::trabajar() {
    std::unique_lock cerrojo(mutex_);
    pendiente_ = nullptr;
    while (!cola_.empty()) {
        CierrePendiente* const cierre = cola_.front();
        cola_.pop_front();
        // The writer's destruction waits for this; it takes the writer's mutex, then this one.
        cerrojo.unlock();
        cierre->cerrarEnLote();
        cerrojo.lock();
    }
    corriendo_ = false;
    parado_.notify_all();
}

// One at a time: a writer told may let another go, which then leaves the list itself.
void CierresEnLote::avisar() {
    for (;;) {
        CierrePendiente* cierre = nullptr;
        {
            std::lock_guard cerrojo(mutex_);
            if (hechas_.empty()) {
                avisoPendiente_ = false;
                return;
            }
            cierre = hechas_.front();
            hechas_.pop_front();
        }
        cierre->cerradaEnLote();
    }
}
