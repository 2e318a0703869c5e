#include "update/delta/llegadas.h"

#include <algorithm>

void Llegadas::llego(RangoBytes rango) {
    if (rango.fin <= rango.inicio)
        return;
    {
        const std::lock_guard<std::mutex> guardia(cerrojo_);
        // The first range that ends at or after this one's start, and the first past its end:
        // everything between touches it and joins it.
        auto desde = std::lower_bound(rangos_.begin(), rangos_.end(), rango.inicio,
                                      [](const RangoBytes& r, qint64 x) { return r.fin < x; });
        auto hasta = std::upper_bound(desde, rangos_.end(), rango.fin,
                                      [](qint64 x, const RangoBytes& r) { return x < r.inicio; });
        if (desde != hasta) {
            rango.inicio = std::min(rango.inicio, desde->inicio);
            rango.fin = std::max(rango.fin, std::prev(hasta)->fin);
        }
        rangos_.insert(rangos_.erase(desde, hasta), rango);
    }
    cambio_.notify_all();
}

void Llegadas::terminar() {
    {
        const std::lock_guard<std::mutex> guardia(cerrojo_);
        terminadas_ = true;
    }
    cambio_.notify_all();
}

QList<RangoBytes> Llegadas::faltanEn(RangoBytes rango) const {
    QList<RangoBytes> faltan;
    const std::lock_guard<std::mutex> guardia(cerrojo_);
    qint64 desde = rango.inicio;
    // From the first range that ends past this one's start, the gaps between arrived ranges.
    for (auto r = std::upper_bound(rangos_.begin(), rangos_.end(), desde,
                                   [](qint64 x, const RangoBytes&r) { return x < r.fin; });
         r != rangos_.end() && r->inicio < rango.fin; ++r) {
        if (r->inicio > desde)
            faltan.append({desde, r->inicio});
        desde = r->fin;
    }
    if (desde < rango.fin)
        faltan.append({desde, rango.fin});
    return faltan;
}

bool Llegadas::esperar(RangoBytes rango, std::stop_token parar) {
    std::unique_lock<std::mutex> cierre(cerrojo_);
    cambio_.wait(cierre, parar, [&] { return terminadas_ || cubierto(rango); });
    return cubierto(rango);
}

bool Llegadas::cubierto(RangoBytes rango) const {
    if (rango.fin <= rango.inicio)
        return true;
    // The last range that starts at or before this one: the only one that can hold it.
    const auto despues =
        std::upper_bound(rangos_.begin(), rangos_.end(), rango.inicio,
                         [](qint64 x, const RangoBytes& r) { return x < r.inicio; });
    return despues != rangos_.begin() && std::prev(despues)->fin >= rango.fin;
}
