#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Ed25519 verification and BLAKE2b-512, the two primitives of minisign signatures, through
// OpenSSL's EVP interface. Both throw ErrorPlataforma when OpenSSL refuses a step.

/// Whether firma is a valid Ed25519 signature of mensaje under the 32-byte public key clave.
bool verificarEd25519(QByteArrayView clave, QByteArrayView mensaje, QByteArrayView firma);

/// The unkeyed BLAKE2b digest of 64 bytes.
QByteArray blake2b512(QByteArrayView bytes);
