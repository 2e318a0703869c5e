/*
 * Turns a cap such as "4M" into bytes by shifting the number left by its suffix's power of two.
 */
#include "settings/limite.h"

#include "base/texto.h"

#include <limits>

std::optional<qint64> leerLimite(QStringView texto) {
    int desplazamiento = 0;
    if (!texto.isEmpty()) {
        switch (texto.back().toUpper().unicode()) {
        case u'K':
            desplazamiento = 10;
            break;
        case u'M':
            desplazamiento = 20;
            break;
        case u'G':
            desplazamiento = 30;
            break;
        default:
            break;
        }
    }
    // A lone "K" leaves nothing here and is refused below.
    if (desplazamiento > 0)
        texto = recortarBlancos(texto.chopped(1));
    if (texto.isEmpty() || texto.front() == u'+' || texto.front() == u'-')
        return std::nullopt;
    const std::optional<qint64> numero = leerEntero(texto);
    // Compared before shifting, because the shift itself could overflow: with G the largest number
    // accepted is 2^33 - 1.
    if (!numero || *numero > (std::numeric_limits<qint64>::max() >> desplazamiento))
        return std::nullopt;
    return *numero << desplazamiento;
}
