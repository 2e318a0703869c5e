#include "update/integridad/hash_archivo.h"

#include "base/hex.h"
#include "base/libcrypto.h"
#include "base/plataforma.h"
#include "base/resumen.h"

#include <cerrno>

namespace {

constexpr qsizetype tamBloque = 1 << 20;

} // namespace

LecturaArchivo sumarArchivo(const QString& archivo, Resumen* sha) {
    // Plain descriptors: each read goes straight into our block, and a failure keeps its errno.
    ArchivoAbierto entrada;
    if (const int numero = entrada.abrir(archivo, ArchivoAbierto::Apertura::lectura))
        return {Lectura::sinAbrir, 0, numero};
    // A folder opens for reading on some systems; it is not a file to hash.
    if (entrada.esCarpeta())
        return {Lectura::sinAbrir, 0, EISDIR};
    thread_local QByteArray bloque(tamBloque, Qt::Uninitialized);
    LecturaArchivo resultado{Lectura::completa, 0, 0};
    for (;;) {
        qint64 leidos = 0;
        if (const int numero = entrada.leer(bloque.data(), tamBloque, leidos)) {
            resultado = {Lectura::interrumpida, resultado.bytes, numero};
            break;
        }
        if (leidos == 0)
            break;
        sha->agregar(QByteArrayView(bloque.constData(), leidos));
        resultado.bytes += leidos;
    }
    return resultado;
}

HashArchivo hashArchivo(const QString& archivo) {
    Resumen sha(Resumen::Algoritmo::sha256);
    HashArchivo resultado{sumarArchivo(archivo, &sha), {}};
    if (resultado.lectura != Lectura::sinAbrir)
        resultado.hash = hex(sha.terminar());
    return resultado;
}

void iniciarOpenSsl() {
    libcrypto();
}
