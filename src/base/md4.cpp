/*
 * Computes MD4 digests through OpenSSL's EVP interface. The algorithm is fetched once and shared,
 * while each object owns the context that resumir() works in, which is why threads need separate
 * objects. The constructor checks both, so resumir() can count on them.
 */
#include "base/md4.h"

#include "base/error.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

namespace {

/// MD4 fetched once from the legacy provider in a private library context. Both live until the
/// process ends: the fetched algorithm is shared by every thread's digest.
const EVP_MD* algoritmo() {
    // A failed fetch is kept as well: the null stays for the rest of the process and later calls
    // do not try again.
    static const EVP_MD* const md4 = [] {
        OSSL_LIB_CTX* biblioteca = OSSL_LIB_CTX_new();
        if (!biblioteca || !OSSL_PROVIDER_load(biblioteca, "legacy"))
            return static_cast<EVP_MD*>(nullptr);
        return EVP_MD_fetch(biblioteca, "MD4", nullptr);
    }();
    return md4;
}

void comprobar(int resultado, const char* paso) {
    if (resultado != 1)
        throw ErrorPlataforma(QStringLiteral("MD4: falló %1").arg(QLatin1String(paso)));
}

} // namespace

void Md4::Liberar::operator()(evp_md_ctx_st* contexto) const {
    EVP_MD_CTX_free(contexto);
}

// contexto_ is already built when a check below throws, so its deleter still frees it.
Md4::Md4() : contexto_(EVP_MD_CTX_new()) {
    if (!algoritmo())
        throw ErrorPlataforma(QStringLiteral("MD4 no está disponible en OpenSSL"));
    if (!contexto_)
        throw ErrorPlataforma(QStringLiteral("MD4: sin memoria"));
}

// A moved-from object has no context left; assign to it before calling resumir() again.
Md4::Md4(Md4&&) noexcept = default;
Md4& Md4::operator=(Md4&&) noexcept = default;
Md4::~Md4() = default;

void Md4::resumir(const unsigned char* datos, std::size_t bytes, unsigned char* salida) {
    unsigned int escrito = 0;
    // Initialising again resets the context, so one object can digest many buffers in turn.
    comprobar(EVP_DigestInit_ex2(contexto_.get(), algoritmo(), nullptr), "EVP_DigestInit_ex2");
    comprobar(EVP_DigestUpdate(contexto_.get(), datos, bytes), "EVP_DigestUpdate");
    comprobar(EVP_DigestFinal_ex(contexto_.get(), salida, &escrito), "EVP_DigestFinal_ex");
}

bool Md4::disponible() {
    return algoritmo() != nullptr;
}
