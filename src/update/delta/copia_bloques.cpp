/*
 * A worker thread takes stretches from a fixed ring and copies them into the part file. The mutex
 * guards the ring but is not held while copying, so offering threads do not wait for the disk.
 * Results come back as marks in origen_ and, after a failure, as error_.
 */
#include "update/delta/copia_bloques.h"

#include "base/plataforma.h"
#include "update/delta/buscador_bloques.h"
#include "update/delta/vaciado_adelantado.h"

// hilo_ is declared last, so the thread starts once the other members exist.
CopiaBloques::CopiaBloques(const QString& viejo, const QString& parte,
                           std::shared_ptr<OrigenBloques> origen, qint64 tamBloque)
    : origen_(std::move(origen)), tamBloque_(tamBloque),
      hilo_([this, viejo, parte] { copiar(viejo, parte); }) {}

CopiaBloques::~CopiaBloques() {
    terminar();
}

void CopiaBloques::ofrecer(TramoHallado tramo) {
    {
        const std::lock_guard<std::mutex> guardia(cerrojo_);
        if (fin_ || cuantos_ == capacidad)
            return;
        // The ring wraps: with primero_ 1000 and cuantos_ 30 the slot is 6.
        cola_[(primero_ + cuantos_) % capacidad] = tramo;
        ++cuantos_;
    }
    cambio_.notify_one();
}

void CopiaBloques::parar() {
    {
        const std::lock_guard<std::mutex> guardia(cerrojo_);
        fin_ = true;
    }
    cambio_.notify_one();
}

// joinable() allows a second call, such as the destructor's; after the join error_ needs no lock.
QString CopiaBloques::terminar() {
    parar();
    if (hilo_.joinable())
        hilo_.join();
    return error_;
}

void CopiaBloques::copiar(const QString& viejo, const QString& parte) {
    ArchivoAbierto antiguo;
    ArchivoAbierto nuevo;
    int numero = antiguo.abrir(viejo, ArchivoAbierto::Apertura::lectura);
    if (numero == 0)
        numero = nuevo.abrir(parte, ArchivoAbierto::Apertura::lecturaEscritura);
    VaciadoAdelantado vaciado(parte);
    while (numero == 0) {
        TramoHallado tramo;
        {
            std::unique_lock<std::mutex> cierre(cerrojo_);
            cambio_.wait(cierre, [&] { return fin_ || cuantos_ > 0; });
            // Tested before the queue, so stopping abandons what is still queued.
            if (fin_)
                return;
            tramo = cola_[primero_];
            primero_ = (primero_ + 1) % capacidad;
            --cuantos_;
        }
        qint64 copiados = 0;
        numero = nuevo.copiarDe(antiguo, tramo.fuente, tramo.largo, tramo.destino, copiados);
        // Short at the old file's end: the zeros that pad a last block are the assembly's.
        if (numero != 0 || copiados < tramo.largo)
            continue;
        nuevo.adelantarEscritura(tramo.destino, tramo.largo);
        vaciado.escritos(tramo.largo);
        // With blocks of 4096, a stretch of 5000 bytes at 8192 marks blocks 2 and 3.
        for (qint64 b = tramo.destino / tamBloque_; b * tamBloque_ < tramo.destino + tramo.largo;
             ++b)
            origen_->poner(b, OrigenBloques::enParte);
    }
    const std::lock_guard<std::mutex> guardia(cerrojo_);
    error_ = descripcionErrno(numero);
}
