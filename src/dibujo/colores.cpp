/*
 * Reads colours from hexadecimal text and derives variants by replacing alpha or blending towards
 * white. colorHex lets leerHexadecimal gather the digits into one number and then takes the
 * channels from its low 24 bits.
 */
#include "dibujo/colores.h"

#include <algorithm>
#include <limits>

namespace {

int digitoHex(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A number too long for 64 bits saturates, as the C library's own readers do.
quint64 leerHexadecimal(QStringView texto) {
    quint64 valor = 0;
    for (QChar c : texto) {
        const int digito = digitoHex(c);
        if (digito < 0)
            break;
        // Another shift would push set bits out of the top. The saturated result has all bits set,
        // so colorHex turns it into white.
        if (valor > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        valor = (valor << 4) | quint64(digito);
    }
    return valor;
}

} // namespace

QColor colorHex(QStringView texto, qreal alfa) {
    // The limit of 1 keeps an empty text in bounds; it reads as 0, black.
    const quint64 valor = leerHexadecimal(texto.mid(std::min<qsizetype>(1, texto.size())));
    QColor color =
        QColor::fromRgb(int((valor >> 16) & 0xff), int((valor >> 8) & 0xff), int(valor & 0xff));
    color.setAlphaF(float(alfa));
    return color;
}

QColor a(const QColor& color, int n) {
    QColor resultado = color;
    resultado.setAlphaF(float(n) / 255.0f);
    return resultado;
}

QColor aclarar(const QColor& color, qreal f) {
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return color;
    const float t = float(std::clamp<qreal>(f, 0.0, 1.0));
    // Moves a channel by the fraction t of its distance to 1: 0.2 with t = 0.5 gives 0.6.
    const auto hacia = [t](float c) { return c + (1.0f - c) * t; };
    return QColor::fromRgbF(hacia(rgb.redF()), hacia(rgb.greenF()), hacia(rgb.blueF()),
                            hacia(rgb.alphaF()));
}
