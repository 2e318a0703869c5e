/*
 * Syncs a file from a background thread whenever the byte count reported through escritos reaches
 * porVaciado. Both threads share pendientes_ and fin_ under cerrojo_.
 */
#include "update/delta/vaciado_adelantado.h"

#include "base/plataforma.h"

namespace {

/// Fewer flushes than this many bytes would each cost the disk a commit for little data.
constexpr qint64 porVaciado = 64 << 20;

} // namespace

// hilo_ is declared last, so it starts after the mutex and condition exist and is joined before
// they are destroyed.
VaciadoAdelantado::VaciadoAdelantado(const QString& ruta) : hilo_([this, ruta] { vaciar(ruta); }) {}

VaciadoAdelantado::~VaciadoAdelantado() {
    {
        const std::lock_guard<std::mutex> guardia(cerrojo_);
        fin_ = true;
    }
    cambio_.notify_one();
}

void VaciadoAdelantado::escritos(qint64 bytes) {
    bool listo = false;
    {
        const std::lock_guard<std::mutex> guardia(cerrojo_);
        pendientes_ += bytes;
        listo = pendientes_ >= porVaciado;
    }
    if (listo)
        cambio_.notify_one();
}

void VaciadoAdelantado::vaciar(const QString& ruta) {
    ArchivoAbierto archivo;
    if (archivo.abrir(ruta, ArchivoAbierto::Apertura::lectura) != 0)
        return;
    for (;;) {
        {
            std::unique_lock<std::mutex> cierre(cerrojo_);
            cambio_.wait(cierre, [&] { return fin_ || pendientes_ >= porVaciado; });
            // The end wins over pending bytes, which are left unflushed.
            if (fin_)
                return;
            pendientes_ = 0;
        }
        // Outside the lock, so escritos can keep counting towards the next flush.
        archivo.sincronizar();
    }
}
