#pragma once

#include "update/delta/control_zsync.h"

#include <cstdint>
#include <vector>

/// The blocks of a control file, indexed by weak checksum for the rolling search: a bitmap
/// answers most offsets with one load, the buckets hold only one representative of identical
/// blocks (a file of zeros would otherwise make every match walk every block), and each
/// representative links to its copies. A chain head is one block, or with `seguidos` = 2 a block
/// and the one after it.
class TablaBloques {
public:
    explicit TablaBloques(ControlZsync control);

    const ControlZsync& control() const { return control_; }
    qint64 bloques() const { return control_.bloques(); }

    /// The search key of a window: its weak checksum (and the next window's when two blocks
    /// must match together), cut to what the control file stores.
    std::uint32_t clave(std::uint32_t suma, std::uint32_t siguiente) const {
        const std::uint32_t mascara = control_.mascara();
        return control_.seguidos == 2 ? (suma & mascara) ^ rotar(siguiente & mascara)
                                      : suma & mascara;
    }
    /// False for most keys no block has: the one test of almost every offset.
    bool quizas(std::uint32_t clave) const {
        const std::uint32_t bit = mezclar(clave) >> desplazamientoMapa_;
        return (mapa_[bit >> 3] >> (bit & 7)) & 1;
    }
    /// The representatives whose key may be `clave`: [primero, ultimo) into representantes().
    std::pair<const std::uint32_t*, const std::uint32_t*> candidatos(std::uint32_t clave) const {
        const std::uint32_t cubeta = mezclar(clave) >> desplazamientoCubetas_;
        return {representantes_.data() + inicio_[cubeta],
                representantes_.data() + inicio_[cubeta + 1]};
    }
    /// The next block identical to `bloque` (with its follower when two must match), or
    /// ningunoMas.
    std::uint32_t siguienteIgual(std::uint32_t bloque) const { return iguales_[bloque]; }
    static constexpr std::uint32_t ningunoMas = 0xFFFFFFFFu;

    /// Bytes held by the table, the control file's records included.
    qint64 bytesUsados() const;

private:
    static std::uint32_t rotar(std::uint32_t x) { return x << 16 | x >> 16; }
    static std::uint32_t mezclar(std::uint32_t x) { return x * 0x9E3779B1u; }
    std::uint32_t claveDe(std::uint32_t bloque) const;
    /// Orders chain heads by their stored sums; 0 for identical blocks.
    int comparar(std::uint32_t a, std::uint32_t b) const;

    ControlZsync control_;
    unsigned desplazamientoCubetas_ = 32;
    unsigned desplazamientoMapa_ = 32;
    std::vector<std::uint8_t> mapa_;
    std::vector<std::uint32_t> inicio_;
    std::vector<std::uint32_t> representantes_;
    std::vector<std::uint32_t> iguales_;
};
