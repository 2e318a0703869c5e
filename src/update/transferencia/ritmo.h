#pragma once

#include "base/reloj.h"

#include <QtGlobal>

/// Paces reading to a number of bytes per second, by the time source: a bucket that fills at
/// that rate up to a tenth of a second's worth, from which every read takes its bytes. It starts
/// empty, so a transfer of n bytes lasts at least n / rate seconds.
class Ritmo {
public:
    Ritmo(qint64 bytesPorSegundo, const Reloj& reloj);

    /// How many bytes may be read now, at most maximo.
    qint64 permitido(qint64 maximo);
    /// Takes bytes just read from the bucket.
    void consumir(qint64 bytes);
    /// How long until a worthwhile read (half the bucket) may be made.
    Milisegundos espera() const;

private:
    void llenar();

    const qint64 porSegundo_;
    const qint64 capacidad_;
    const Reloj& reloj_;
    Milisegundos ultimo_;
    qint64 disponible_ = 0;
};
