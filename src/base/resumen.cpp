/*
 * Computes digests through the OpenSSL functions that libcrypto() gives, looking each algorithm up
 * once per process. The constructor obtains the algorithm and a context; agregar and terminar
 * begin a digest when none is under way, so one object serves many digests in turn. A failed step
 * clears OpenSSL's error queue and throws ErrorPlataforma, while disponible answers false for an
 * absent algorithm without throwing.
 */
#include "base/resumen.h"

#include "base/error.h"
#include "base/libcrypto.h"

namespace {

using Algoritmo = Resumen::Algoritmo;

QString nombre(Algoritmo algoritmo) {
    switch (algoritmo) {
    case Algoritmo::sha1:
        return QStringLiteral("SHA-1");
    case Algoritmo::sha256:
        return QStringLiteral("SHA-256");
    case Algoritmo::md4:
        return QStringLiteral("MD4");
    case Algoritmo::blake2b512:
        return QStringLiteral("BLAKE2b-512");
    }
    return {};
}

[[noreturn]] void fallar(const QString& mensaje) {
    // The queue would otherwise carry this failure into the next OpenSSL call of the thread.
    libcrypto().errClearError();
    throw ErrorPlataforma(mensaje);
}

// OpenSSL's digest calls return 1 for success; paso names the call in the message.
void comprobar(int resultado, Algoritmo algoritmo, const char* paso) {
    if (resultado != 1)
        fallar(QStringLiteral("%1: falló %2").arg(nombre(algoritmo), QLatin1String(paso)));
}

/// The algorithm fetched once, or null when OpenSSL does not offer it with the expected length.
/// A fetched algorithm is shared by every thread's digests and lives until the process ends.
const EVP_MD* buscar(OSSL_LIB_CTX* biblioteca, const char* clave, Algoritmo algoritmo) {
    const FuncionesCrypto& crypto = libcrypto();
    const EVP_MD* md = crypto.mdFetch(biblioteca, clave, nullptr);
    // terminar writes as many bytes as the algorithm yields, into buffers sized by largoDe, so a
    // longer digest would overrun them.
    if (md && crypto.mdGetSize(md) != int(Resumen::largoDe(algoritmo)))
        md = nullptr;
    if (!md)
        crypto.errClearError();
    return md;
}

const EVP_MD* algoritmoDe(Algoritmo algoritmo) {
    switch (algoritmo) {
    case Algoritmo::sha1: {
        // Each case has its own static, set at the first call under the language's thread-safe
        // initialization. A null is kept too, so an absent algorithm is not looked up again.
        static const EVP_MD* const md = buscar(nullptr, "SHA1", algoritmo);
        return md;
    }
    case Algoritmo::sha256: {
        static const EVP_MD* const md = buscar(nullptr, "SHA2-256", algoritmo);
        return md;
    }
    case Algoritmo::md4: {
        // The legacy provider stays out of the default context, and so out of every other
        // algorithm's way.
        static const EVP_MD* const md = [algoritmo]() -> const EVP_MD* {
            const FuncionesCrypto& crypto = libcrypto();
            OSSL_LIB_CTX* biblioteca = crypto.libCtxNew();
            if (!biblioteca || !crypto.providerLoad(biblioteca, "legacy")) {
                crypto.errClearError();
                return nullptr;
            }
            // biblioteca is not freed, because the MD4 fetched from it depends on the provider
            // loaded there.
            return buscar(biblioteca, "MD4", algoritmo);
        }();
        return md;
    }
    case Algoritmo::blake2b512: {
        static const EVP_MD* const md = buscar(nullptr, "BLAKE2B-512", algoritmo);
        return md;
    }
    }
    return nullptr;
}

} // namespace

QByteArray Resumen::de(Algoritmo algoritmo, QByteArrayView bytes) {
    Resumen resumen(algoritmo);
    resumen.agregar(bytes);
    return resumen.terminar();
}

bool Resumen::disponible(Algoritmo algoritmo) {
    return algoritmoDe(algoritmo) != nullptr;
}

void Resumen::Liberar::operator()(evp_md_ctx_st* contexto) const {
    libcrypto().mdCtxFree(contexto);
}

Resumen::Resumen(Algoritmo algoritmo) : algoritmo_(algoritmo), md_(algoritmoDe(algoritmo)) {
    if (!md_)
        fallar(QStringLiteral("%1 no está disponible en OpenSSL").arg(nombre(algoritmo)));
    contexto_.reset(libcrypto().mdCtxNew());
    if (!contexto_)
        fallar(QStringLiteral("%1: sin memoria").arg(nombre(algoritmo)));
}

// A moved-from object has no context left and may only be assigned to or destroyed.
Resumen::Resumen(Resumen&&) noexcept = default;
Resumen& Resumen::operator=(Resumen&&) noexcept = default;
Resumen::~Resumen() = default;

void Resumen::empezar() {
    comprobar(libcrypto().digestInit(contexto_.get(), md_, nullptr), algoritmo_,
              "EVP_DigestInit_ex2");
    empezado_ = true;
}

void Resumen::agregar(QByteArrayView bytes) {
    if (!empezado_)
        empezar();
    comprobar(libcrypto().digestUpdate(contexto_.get(), bytes.data(), std::size_t(bytes.size())),
              algoritmo_, "EVP_DigestUpdate");
}

QByteArray Resumen::terminar() {
    QByteArray resumen(qsizetype(largoDe(algoritmo_)), Qt::Uninitialized);
    terminar(reinterpret_cast<unsigned char*>(resumen.data()));
    return resumen;
}

void Resumen::terminar(unsigned char* salida) {
    // With nothing added the digest begins here, so the result is that of empty input: 32 bytes
    // for SHA-256, not an error.
    if (!empezado_)
        empezar();
    // Whatever the result, the next byte begins a new digest.
    empezado_ = false;
    unsigned int largo = 0;
    comprobar(libcrypto().digestFinal(contexto_.get(), salida, &largo), algoritmo_,
              "EVP_DigestFinal_ex");
}

// Bytes from an earlier agregar would count too, so no digest may be under way when this is
// called.
void Resumen::resumir(QByteArrayView bytes, unsigned char* salida) {
    agregar(bytes);
    terminar(salida);
}
