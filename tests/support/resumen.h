#pragma once

#include "update/hex.h"
#include "update/sha256.h"

#include <QByteArray>
#include <QString>

/// The SHA-256 of some bytes as the manifest writes it: 64 lower-case hexadecimal digits.
inline QString sha256(const QByteArray& datos) {
    Sha256 sha;
    sha.agregar(datos);
    return hex(sha.terminar());
}
