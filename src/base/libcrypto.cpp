/*
 * Fills one table of OpenSSL function pointers at run time and shares it with the whole process.
 * The first call to libcrypto() runs cargar(), which resolves every entry before it initialises
 * the library, so a missing symbol throws before any OpenSSL code is called through the table.
 */
#include "base/libcrypto.h"

#include "base/biblioteca.h"
#include "base/error.h"

namespace {

FuncionesCrypto cargar() {
    // This object may go when the function returns: Biblioteca does not unload, so the pointers
    // stay valid.
    const Biblioteca biblioteca("libcrypto.so.3", "libcrypto.3.dylib", QStringLiteral("libcrypto"));
    FuncionesCrypto f{};
    // resolver casts without checking, so each name must be the function whose type its member
    // declares.
    biblioteca.resolver(f.initCrypto, "OPENSSL_init_crypto");
    biblioteca.resolver(f.errClearError, "ERR_clear_error");
    biblioteca.resolver(f.mdFetch, "EVP_MD_fetch");
    biblioteca.resolver(f.mdGetSize, "EVP_MD_get_size");
    biblioteca.resolver(f.libCtxNew, "OSSL_LIB_CTX_new");
    biblioteca.resolver(f.providerLoad, "OSSL_PROVIDER_load");
    biblioteca.resolver(f.mdCtxNew, "EVP_MD_CTX_new");
    biblioteca.resolver(f.mdCtxFree, "EVP_MD_CTX_free");
    biblioteca.resolver(f.digestInit, "EVP_DigestInit_ex2");
    biblioteca.resolver(f.digestUpdate, "EVP_DigestUpdate");
    biblioteca.resolver(f.digestFinal, "EVP_DigestFinal_ex");
    biblioteca.resolver(f.pkeyNewRawPublicKey, "EVP_PKEY_new_raw_public_key");
    biblioteca.resolver(f.pkeyFree, "EVP_PKEY_free");
    biblioteca.resolver(f.digestVerifyInit, "EVP_DigestVerifyInit");
    biblioteca.resolver(f.digestVerify, "EVP_DigestVerify");
    // First, before any other user of OpenSSL in the process sets it up with the handler.
    if (f.initCrypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1)
        throw ErrorPlataforma(QStringLiteral("No se pudo iniciar libcrypto"));
    return f;
}

} // namespace

const FuncionesCrypto& libcrypto() {
    static const FuncionesCrypto funciones = cargar();
    return funciones;
}
