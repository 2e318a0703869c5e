#pragma once

#include <QtGlobal>

#include <limits>

/// a + b held at the ends of the 64-bit range instead of overflowing: sizes come from the
/// manifest as written, and two of 5·10^18 must add up to "too much", not wrap.
constexpr qint64 sumaSaturada(qint64 a, qint64 b) {
    qint64 suma = 0;
    if (!__builtin_add_overflow(a, b, &suma))
        return suma;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

/// hecho × 100 ÷ total toward zero, held to 0…100; 100 when total is not positive.
constexpr qint64 porcentajeDe(qint64 hecho, qint64 total) {
    if (total <= 0)
        return 100;
    const __int128 porcentaje = __int128(hecho) * 100 / total;
    return porcentaje > 100 ? 100 : porcentaje < 0 ? 0 : qint64(porcentaje);
}
