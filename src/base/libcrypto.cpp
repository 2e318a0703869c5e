#include "base/libcrypto.h"

#include "base/error.h"

#include <dlfcn.h>

namespace {

[[noreturn]] void fallar() {
    throw ErrorPlataforma(
        QStringLiteral("No se pudo cargar libcrypto: %1").arg(QString::fromLocal8Bit(dlerror())));
}

template <typename Funcion> void resolver(void* biblioteca, Funcion& funcion, const char* nombre) {
    void* simbolo = dlsym(biblioteca, nombre);
    if (!simbolo)
        fallar();
    funcion = reinterpret_cast<Funcion>(simbolo);
}

FuncionesCrypto cargar() {
    // The name of OpenSSL 3's stable ABI, the one the headers describe.
#ifdef __APPLE__
    void* const biblioteca = dlopen("libcrypto.3.dylib", RTLD_NOW | RTLD_LOCAL);
#else
    void* const biblioteca = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
#endif
    if (!biblioteca)
        fallar();
    FuncionesCrypto f{};
    resolver(biblioteca, f.initCrypto, "OPENSSL_init_crypto");
    resolver(biblioteca, f.errClearError, "ERR_clear_error");
    resolver(biblioteca, f.mdFetch, "EVP_MD_fetch");
    resolver(biblioteca, f.mdGetSize, "EVP_MD_get_size");
    resolver(biblioteca, f.libCtxNew, "OSSL_LIB_CTX_new");
    resolver(biblioteca, f.providerLoad, "OSSL_PROVIDER_load");
    resolver(biblioteca, f.mdCtxNew, "EVP_MD_CTX_new");
    resolver(biblioteca, f.mdCtxFree, "EVP_MD_CTX_free");
    resolver(biblioteca, f.digestInit, "EVP_DigestInit_ex2");
    resolver(biblioteca, f.digestUpdate, "EVP_DigestUpdate");
    resolver(biblioteca, f.digestFinal, "EVP_DigestFinal_ex");
    resolver(biblioteca, f.pkeyNewRawPublicKey, "EVP_PKEY_new_raw_public_key");
    resolver(biblioteca, f.pkeyFree, "EVP_PKEY_free");
    resolver(biblioteca, f.digestVerifyInit, "EVP_DigestVerifyInit");
    resolver(biblioteca, f.digestVerify, "EVP_DigestVerify");
    // First, before any other user of OpenSSL in the process sets it up with the handler. The
    // library stays loaded to the end of the process, as a linked one would.
    if (f.initCrypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1)
        throw ErrorPlataforma(QStringLiteral("No se pudo iniciar libcrypto"));
    return f;
}

} // namespace

const FuncionesCrypto& libcrypto() {
    static const FuncionesCrypto funciones = cargar();
    return funciones;
}
