#include "update/transferencia/escritura_parte.h"

#include "update/transferencia/cierres_en_lote.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>

EscrituraParte::EscrituraParte(ArchivoParte archivo, Resumen sha, qint64 porLlegar,
                               std::shared_ptr<CierresEnLote> cierres)
    : archivo_(std::move(archivo)), sha_(std::move(sha)), porLlegar_(porLlegar),
      largoBloque_(std::clamp<qint64>(porLlegar, 1, largoBloque)),
      // Only bytes sent on to the disk while written (adelanto) need their place in the file.
      inicio_(porLlegar >= adelanto ? std::max<qint64>(archivo_.archivo().marca().size, 0) : 0),
      cierres_(porLlegar > cierreEnElSitio && porLlegar <= largoBloque ? std::move(cierres)
                                                                       : nullptr) {}

EscrituraParte::~EscrituraParte() {
    std::unique_lock cerrojo(mutex_);
    cancelado_ = true;
    // A job still waiting for a thread of the pool is taken back: the pool may be busy with
    // long work of others, which this must not wait for.
    for (int i = 0; i < 2; ++i) {
        if (pendiente_[i] && QThreadPool::globalInstance()->tryTake(pendiente_[i])) {
            delete pendiente_[i];
            pendiente_[i] = nullptr;
            corriendo_[i] = false;
        }
    }
    if (enLote_ && cierres_->retirar(*this))
        enLote_ = false;
    parados_.wait(cerrojo, [this] { return quietos(); });
    // A close done whose notice has not come yet.
    if (cierres_)
        cierres_->retirar(*this);
}

std::span<char> EscrituraParte::espacio() {
    if (actual_.datos.isEmpty()) {
        std::lock_guard cerrojo(mutex_);
        if (!libres_.empty()) {
            actual_.datos = std::move(libres_.back());
            libres_.pop_back();
        } else if (enVuelo_ < bloquesMaximos) {
            actual_.datos = QByteArray(largoBloque_, Qt::Uninitialized);
            ++enVuelo_;
        } else {
            esperandoLibre_ = true;
            return {};
        }
    }
    return {actual_.datos.data() + actual_.largo,
            std::size_t(actual_.datos.size() - actual_.largo)};
}

void EscrituraParte::agregar(qint64 bytes) {
    actual_.largo += bytes;
    recibidos_ += bytes;
    // The block that completes the file waits for cerrar(), which may take it here.
    if (actual_.largo == actual_.datos.size() && recibidos_ < porLlegar_) {
        std::unique_lock cerrojo(mutex_);
        enviar();
    }
}

void EscrituraParte::despachar() {
    // After cerrar() the block being filled is the close's, even while the batch still holds
    // it: a request the jobs queued before then finds nothing to send.
    if (actual_.largo == 0 || cerrando_)
        return;
    std::unique_lock cerrojo(mutex_);
    if (quietos())
        enviar();
}

bool EscrituraParte::cerrar() {
    std::unique_lock cerrojo(mutex_);
    cerrando_ = true;
    if (actual_.largo > 0) {
        if (!quietos()) {
            enviar();
        } else if (cierres_) {
            enLote_ = true;
            cierres_->encolar(*this);
            return false;
        } else {
            // Nothing in flight: the last block is taken here, as the whole of a small file
            // is. Handing it alone to the pool would cost more than the work.
            procesarUltimo(std::exchange(actual_, {}));
        }
    }
    if (!quietos())
        return false;
    terminarCierre();
    return true;
}

bool EscrituraParte::llena() {
    std::lock_guard cerrojo(mutex_);
    return actual_.datos.isEmpty() && libres_.empty() && enVuelo_ >= bloquesMaximos;
}

QByteArray EscrituraParte::resumen() {
    std::lock_guard cerrojo(mutex_);
    if (errorResumen_)
        std::rethrow_exception(errorResumen_);
    return sha_.terminar();
}

int EscrituraParte::numero() {
    std::lock_guard cerrojo(mutex_);
    return numero_;
}

// Called with the mutex held.
void EscrituraParte::enviar() {
    cola_.push_back(std::exchange(actual_, {}));
    for (const Rol rol : {Rol::resumen, Rol::escritura}) {
        const int i = int(rol);
        if (corriendo_[i])
            continue;
        corriendo_[i] = true;
        pendiente_[i] = QRunnable::create([this, rol] { trabajar(rol); });
        QThreadPool::globalInstance()->start(pendiente_[i]);
    }
}

// Runs until its queue is empty, then gives its thread back to the pool; the next block starts
// it again.
void EscrituraParte::trabajar(Rol rol) {
    const int i = int(rol);
    std::unique_lock cerrojo(mutex_);
    pendiente_[i] = nullptr;
    while (!cancelado_ && hechos_[i] < cola_.size()) {
        // Queued blocks keep their place while the lock is let go: the queue only grows at its
        // end, and a block leaves its front only once both jobs are done with it.
        const Bloque& bloque = cola_[hechos_[i]];
        // After a failed write the bytes are of no use to either job.
        const bool omitir = numero_ != 0;
        cerrojo.unlock();
        const int numero = omitir ? 0 : procesar(rol, bloque);
        cerrojo.lock();
        ++hechos_[i];
        if (numero != 0 && numero_ == 0) {
            numero_ = numero;
            QMetaObject::invokeMethod(
                this, [this, numero] { emit fallo(numero); }, Qt::QueuedConnection);
        }
        liberar();
    }
    corriendo_[i] = false;
    if (!cancelado_ && quietos()) {
        if (cerrando_) {
            terminarCierre();
            avisar(&EscrituraParte::cerrada);
        } else
            // Bytes that came while both jobs were busy go now, without waiting for the next
            // read: the part file never lags the body by more than the jobs have in hand.
            QMetaObject::invokeMethod(this, &EscrituraParte::despachar, Qt::QueuedConnection);
    }
    parados_.notify_all();
}

int EscrituraParte::procesar(Rol rol, const Bloque& bloque) {
    const QByteArrayView datos(bloque.datos.constData(), bloque.largo);
    if (rol == Rol::resumen) {
        if (errorResumen_)
            return 0;
        try {
            sha_.agregar(datos);
        } catch (...) {
            // Kept for resumen(): an exception must not leave a thread of the pool.
            errorResumen_ = std::current_exception();
        }
        return 0;
    }
    if (const int numero = archivo_.escribir(datos))
        return numero;
    escritos_ += bloque.largo;
    if (escritos_ - adelantados_ >= adelanto) {
        archivo_.archivo().adelantarEscritura(inicio_ + adelantados_, escritos_ - adelantados_);
        adelantados_ = escritos_;
    }
    return 0;
}

// Called with the mutex held, nothing in flight.
void EscrituraParte::procesarUltimo(const Bloque& bloque) {
    if (numero_ == 0)
        numero_ = procesar(Rol::escritura, bloque);
    if (numero_ == 0)
        procesar(Rol::resumen, bloque);
}

// Called with the mutex held.
void EscrituraParte::liberar() {
    while (hechos_[0] > 0 && hechos_[1] > 0) {
        libres_.push_back(std::move(cola_.front().datos));
        cola_.pop_front();
        --hechos_[0];
        --hechos_[1];
        if (esperandoLibre_) {
            esperandoLibre_ = false;
            avisar(&EscrituraParte::libre);
        }
    }
}

// Called with the mutex held.
void EscrituraParte::terminarCierre() {
    // Nothing will be read or written again: the blocks' memory and the part file go now, not
    // with the object, which lives on until the transfer's owner lets it go.
    libres_.clear();
    archivo_.cerrar();
}

void EscrituraParte::cerrarEnLote() {
    std::lock_guard cerrojo(mutex_);
    if (!cancelado_) {
        // The block stays for the event loop's thread to free: memory freed by another thread
        // than the one that took it waits for that thread's allocator lock.
        procesarUltimo(actual_);
        terminarCierre();
        cierres_->hecha(*this);
    }
    enLote_ = false;
    parados_.notify_all();
}

void EscrituraParte::cerradaEnLote() {
    emit cerrada();
}

bool EscrituraParte::quietos() const {
    return !corriendo_[0] && !corriendo_[1] && !enLote_;
}

// Queued to the event loop's thread; the object's destruction drops what has not run yet.
void EscrituraParte::avisar(void (EscrituraParte::*senal)()) {
    QMetaObject::invokeMethod(
        this, [this, senal] { emit(this->*senal)(); }, Qt::QueuedConnection);
}
