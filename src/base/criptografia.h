#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Ed25519 verification through OpenSSL's EVP interface, the signature primitive of minisign
// (its pre-hashed form digests the message with Resumen's BLAKE2b-512 first).

/// Whether firma is a valid Ed25519 signature of mensaje under the 32-byte public key clave.
/// Throws ErrorPlataforma when OpenSSL refuses a step.
bool verificarEd25519(QByteArrayView clave, QByteArrayView mensaje, QByteArrayView firma);
