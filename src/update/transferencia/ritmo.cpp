#include "update/transferencia/ritmo.h"

#include <algorithm>

namespace {

// A tenth of a second's worth: reads stay large (few wake-ups) and a burst stays short. A larger
// bucket reads the reply's buffer empty faster than Qt refills it, and the time is lost anyway.
constexpr qint64 partesPorSegundo = 10;

} // namespace

Ritmo::Ritmo(qint64 bytesPorSegundo, const Reloj& reloj)
    : porSegundo_(std::max<qint64>(bytesPorSegundo, 1)),
      capacidad_(std::max<qint64>(porSegundo_ / partesPorSegundo, 1)), reloj_(reloj),
      ultimo_(reloj.ahora()) {}

void Ritmo::llenar() {
    const Milisegundos ahora = reloj_.ahora();
    // A full bucket takes a tenth of a second: counting at most one second keeps the product
    // below the rate itself.
    const qint64 pasado = std::min<qint64>((ahora - ultimo_).count(), 1000);
    if (pasado <= 0)
        return;
    // Whole bytes only; the milliseconds that did not make a byte yet stay for the next time.
    const qint64 nuevos = std::min<qint64>(
        porSegundo_ / 1000 * pasado + porSegundo_ % 1000 * pasado / 1000, capacidad_);
    if (nuevos == 0)
        return;
    disponible_ = std::min(disponible_ + nuevos, capacidad_);
    ultimo_ = ahora;
}

qint64 Ritmo::permitido(qint64 maximo) {
    llenar();
    return std::min(disponible_, maximo);
}

void Ritmo::consumir(qint64 bytes) {
    disponible_ -= bytes;
}

Milisegundos Ritmo::espera() const {
    const qint64 faltan = std::max<qint64>((capacidad_ + 1) / 2 - disponible_, 1);
    // Rounded up, and never less than a millisecond: a wake-up always finds bytes to read.
    return Milisegundos(std::max<qint64>((faltan * 1000 + porSegundo_ - 1) / porSegundo_, 1));
}
