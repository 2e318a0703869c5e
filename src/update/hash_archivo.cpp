/*
 * Feeds a file to SHA-256 block by block: sumarArchivo reads and reports how far it got, and
 * hashArchivo turns the digest into hexadecimal.
 */
#include "update/hash_archivo.h"

#include "update/hex.h"
#include "update/sha256.h"

#include <QFile>
#include <openssl/crypto.h>

namespace {

constexpr qsizetype tamBloque = 1 << 20;

} // namespace

LecturaArchivo sumarArchivo(const QString& archivo, Sha256* sha) {
    QFile entrada(archivo);
    // Unbuffered: each read goes straight into our block instead of through QFile's buffer.
    if (!entrada.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {Lectura::sinAbrir, 0, entrada.errorString()};
    // One block per thread, kept between calls, so parallel hashes need no lock.
    thread_local QByteArray bloque(tamBloque, Qt::Uninitialized);
    LecturaArchivo resultado{Lectura::completa, 0, {}};
    for (;;) {
        const qint64 leidos = entrada.read(bloque.data(), tamBloque);
        if (leidos < 0)
            return {Lectura::interrumpida, resultado.bytes, entrada.errorString()};
        if (leidos == 0)
            return resultado;
        sha->agregar(QByteArrayView(bloque.constData(), leidos));
        resultado.bytes += leidos;
    }
}

HashArchivo hashArchivo(const QString& archivo) {
    Sha256 sha;
    HashArchivo resultado{sumarArchivo(archivo, &sha), {}};
    // A file that never opened keeps an empty hash, while an empty file that did open gets the
    // digest of zero bytes.
    if (resultado.lectura != Lectura::sinAbrir)
        resultado.hash = hex(sha.terminar());
    return resultado;
}

void iniciarOpenSsl() {
    // OpenSSL initialises itself once, so this option counts only if no earlier call has done so.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}
