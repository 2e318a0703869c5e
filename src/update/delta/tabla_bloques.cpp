#include "update/delta/tabla_bloques.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

/// The chains of the search: every block, or with two matching together every block but the
/// last, which is found only as the follower of the one before.
qint64 cabezas(const ControlZsync& control) {
    return control.seguidos == 2 ? std::max<qint64>(control.bloques() - 1, 0) : control.bloques();
}

} // namespace

TablaBloques::TablaBloques(ControlZsync control) : control_(std::move(control)) {
    const qint64 total = cabezas(control_);
    // About one bucket per block, and eight bitmap bits per bucket.
    const unsigned bits =
        std::max(4u, unsigned(std::bit_width(std::uint64_t(std::max<qint64>(total, 1)))));
    desplazamientoCubetas_ = 32 - bits;
    desplazamientoMapa_ = desplazamientoCubetas_ - 3;
    mapa_.assign(std::size_t(1) << bits, 0); // 2^(bits + 3) bits
    iguales_.assign(std::size_t(control_.bloques()), ningunoMas);

    // Counting sort of the chain heads by bucket.
    std::vector<std::uint32_t> cubetaDe(static_cast<std::size_t>(total));
    inicio_.assign((std::size_t(1) << bits) + 1, 0);
    for (qint64 b = 0; b < total; ++b) {
        const std::uint32_t clave = claveDe(std::uint32_t(b));
        const std::uint32_t bit = mezclar(clave) >> desplazamientoMapa_;
        mapa_[bit >> 3] = std::uint8_t(mapa_[bit >> 3] | 1u << (bit & 7));
        cubetaDe[std::size_t(b)] = mezclar(clave) >> desplazamientoCubetas_;
        ++inicio_[cubetaDe[std::size_t(b)] + 1];
    }
    for (std::size_t c = 1; c < inicio_.size(); ++c)
        inicio_[c] += inicio_[c - 1];
    std::vector<std::uint32_t> orden(static_cast<std::size_t>(total));
    {
        std::vector<std::uint32_t> siguiente(inicio_.begin(), inicio_.end() - 1);
        for (qint64 b = 0; b < total; ++b)
            orden[siguiente[cubetaDe[std::size_t(b)]]++] = std::uint32_t(b);
    }
    cubetaDe = {};

    // Within each bucket, identical blocks keep one representative; the others hang from it.
    // Sorting the bucket puts them side by side.
    representantes_.reserve(std::size_t(total));
    std::uint32_t escrito = 0;
    for (std::size_t c = 0; c + 1 < inicio_.size(); ++c) {
        const auto desde = orden.begin() + inicio_[c];
        const auto hasta = orden.begin() + inicio_[c + 1];
        inicio_[c] = escrito;
        std::sort(desde, hasta,
                  [this](std::uint32_t a, std::uint32_t b) { return comparar(a, b) < 0; });
        for (auto i = desde; i != hasta; ++i) {
            const std::uint32_t rep = escrito > inicio_[c] ? representantes_.back() : ningunoMas;
            if (rep != ningunoMas && comparar(rep, *i) == 0) {
                iguales_[*i] = iguales_[rep];
                iguales_[rep] = *i;
            } else {
                representantes_.push_back(*i);
                ++escrito;
            }
        }
    }
    inicio_.back() = escrito;
    representantes_.shrink_to_fit();
}

std::uint32_t TablaBloques::claveDe(std::uint32_t bloque) const {
    const std::uint32_t siguiente = control_.seguidos == 2 ? control_.suma(bloque + 1) : 0;
    return clave(control_.suma(bloque), siguiente);
}

int TablaBloques::comparar(std::uint32_t a, std::uint32_t b) const {
    for (int t = 0; t < control_.seguidos; ++t) {
        const std::uint32_t sa = control_.suma(a + t);
        const std::uint32_t sb = control_.suma(b + t);
        if (sa != sb)
            return sa < sb ? -1 : 1;
        const int fuerte = std::memcmp(control_.fuerte(a + t), control_.fuerte(b + t),
                                       std::size_t(control_.bytesFuerte));
        if (fuerte != 0)
            return fuerte;
    }
    return 0;
}

qint64 TablaBloques::bytesUsados() const {
    return control_.registros.size() + qint64(mapa_.size()) +
           qint64(inicio_.size() + representantes_.capacity() + iguales_.size()) * 4;
}
