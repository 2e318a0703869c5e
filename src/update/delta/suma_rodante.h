#pragma once

#include <cstddef>
#include <cstdint>

/// The weak checksum of one block in zsync's control files: a = sum of the bytes, b = sum of each
/// byte times its distance from the block's end, both modulo 2^16. It rolls: moving the window
/// one byte costs two additions, whatever the block size.
struct SumaRodante {
    std::uint16_t a = 0;
    std::uint16_t b = 0;

    /// The checksum of `largo` bytes. Wrapping 32-bit sums keep the low 16 bits exact and let the
    /// compiler vectorise the loop.
    static SumaRodante de(const unsigned char* datos, std::size_t largo) {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        for (std::size_t i = 0; i < largo; ++i) {
            a += datos[i];
            b += std::uint32_t(largo - i) * datos[i];
        }
        return {std::uint16_t(a), std::uint16_t(b)};
    }

    /// Moves a window of 2^desplazamiento bytes one byte on: `sale` leaves it, `entra` joins it.
    void rodar(unsigned char sale, unsigned char entra, unsigned desplazamiento) {
        a = std::uint16_t(a + entra - sale);
        b = std::uint16_t(b + a - (unsigned(sale) << desplazamiento));
    }

    /// The four bytes a control file stores, as one number: a in the high half, b in the low.
    std::uint32_t empaquetada() const { return std::uint32_t(a) << 16 | b; }
};
