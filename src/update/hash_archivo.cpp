#include "update/hash_archivo.h"

#include "update/hex.h"
#include "update/sha256.h"

#include <QFile>
#include <openssl/crypto.h>

namespace {

constexpr qsizetype tamBloque = 1 << 20;

} // namespace

HashArchivo hashArchivo(const QString& archivo) {
    QFile entrada(archivo);
    // Unbuffered: each read goes straight into our block instead of through QFile's buffer.
    if (!entrada.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {{}, Lectura::sinAbrir, 0, entrada.errorString()};
    thread_local QByteArray bloque(tamBloque, Qt::Uninitialized);
    Sha256 sha;
    HashArchivo resultado{{}, Lectura::completa, 0, {}};
    for (;;) {
        const qint64 leidos = entrada.read(bloque.data(), tamBloque);
        if (leidos < 0) {
            resultado.lectura = Lectura::interrumpida;
            resultado.error = entrada.errorString();
            break;
        }
        if (leidos == 0)
            break;
        sha.agregar(QByteArrayView(bloque.constData(), leidos));
        resultado.bytes += leidos;
    }
    resultado.hash = hex(sha.terminar());
    return resultado;
}

void iniciarOpenSsl() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}
