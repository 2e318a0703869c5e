#pragma once

#include "base/hex.h"
#include "base/resumen.h"

#include <QByteArray>
#include <QString>

/// The SHA-256 of some bytes as the manifest writes it: 64 lower-case hexadecimal digits.
inline QString sha256(const QByteArray& datos) {
    return hex(Resumen::de(Resumen::Algoritmo::sha256, datos));
}

/// Reproducible bytes that no layer compresses: the same seed always gives the same bytes.
inline QByteArray aleatorio(qsizetype largo, quint32 semilla) {
    QByteArray datos(largo, Qt::Uninitialized);
    quint32 x = semilla * 2654435761u + 1;
    for (char& byte : datos) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = char(x);
    }
    return datos;
}
