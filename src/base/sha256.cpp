/*
 * Feeds bytes piece by piece into one OpenSSL digest context owned by a unique_ptr. The
 * constructor allocates and initialises it, agregar may then run any number of times, and terminar
 * closes the sequence. The status of each EVP step goes through comprobar, which turns anything
 * but 1 into an exception.
 */
#include "base/sha256.h"

#include "base/error.h"

#include <openssl/evp.h>

namespace {

void comprobar(int resultado, const char* paso) {
    if (resultado != 1)
        throw ErrorPlataforma(QStringLiteral("SHA-256: falló %1").arg(QLatin1String(paso)));
}

} // namespace

void Sha256::Liberar::operator()(evp_md_ctx_st* contexto) const {
    EVP_MD_CTX_free(contexto);
}

Sha256::Sha256() : contexto_(EVP_MD_CTX_new()) {
    if (!contexto_)
        throw ErrorPlataforma(QStringLiteral("SHA-256: sin memoria"));
    comprobar(EVP_DigestInit_ex(contexto_.get(), EVP_sha256(), nullptr), "EVP_DigestInit_ex");
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::agregar(QByteArrayView bytes) {
    comprobar(EVP_DigestUpdate(contexto_.get(), bytes.data(), size_t(bytes.size())),
              "EVP_DigestUpdate");
}

QByteArray Sha256::terminar() {
    // The buffer has room for OpenSSL's largest digest and is then cut to the length reported, 32
    // bytes here.
    QByteArray resumen(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int largo = 0;
    comprobar(EVP_DigestFinal_ex(contexto_.get(), reinterpret_cast<unsigned char*>(resumen.data()),
                                 &largo),
              "EVP_DigestFinal_ex");
    resumen.resize(largo);
    return resumen;
}
