#include "update/integridad/hash_archivo.h"

#include "base/hex.h"
#include "base/resumen.h"

#include <QFile>
#include <openssl/crypto.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype tamBloque = 1 << 20;

} // namespace

LecturaArchivo sumarArchivo(const QString& archivo, Resumen* sha) {
    // Plain descriptors: each read goes straight into our block, and a failure keeps its errno.
    int descriptor;
    do
        descriptor = ::open(QFile::encodeName(archivo).constData(), O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return {Lectura::sinAbrir, 0, errno};
    // A folder opens for reading on some systems; it is not a file to hash.
    struct stat datos {};
    if (::fstat(descriptor, &datos) == 0 && S_ISDIR(datos.st_mode)) {
        ::close(descriptor);
        return {Lectura::sinAbrir, 0, EISDIR};
    }
    thread_local QByteArray bloque(tamBloque, Qt::Uninitialized);
    LecturaArchivo resultado{Lectura::completa, 0, 0};
    for (;;) {
        const ssize_t leidos = ::read(descriptor, bloque.data(), std::size_t(tamBloque));
        if (leidos < 0 && errno == EINTR)
            continue;
        if (leidos < 0)
            resultado = {Lectura::interrumpida, resultado.bytes, errno};
        if (leidos <= 0)
            break;
        sha->agregar(QByteArrayView(bloque.constData(), leidos));
        resultado.bytes += leidos;
    }
    ::close(descriptor);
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
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}
