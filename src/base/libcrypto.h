#pragma once

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

/// The functions of the system's OpenSSL libcrypto (libcrypto.so.3) that the launcher calls.
/// The executable does not link it: loading it before main took the window's start about 1 ms,
/// and nothing before the first frame needs a digest or a signature. Loaded at the first call,
/// as the one executable that replaces itself; its headers still give the types and constants.
struct FuncionesCrypto {
    decltype(&OPENSSL_init_crypto) initCrypto;
    decltype(&ERR_clear_error) errClearError;
    decltype(&EVP_MD_fetch) mdFetch;
    decltype(&EVP_MD_get_size) mdGetSize;
    decltype(&OSSL_LIB_CTX_new) libCtxNew;
    decltype(&OSSL_PROVIDER_load) providerLoad;
    decltype(&EVP_MD_CTX_new) mdCtxNew;
    decltype(&EVP_MD_CTX_free) mdCtxFree;
    decltype(&EVP_DigestInit_ex2) digestInit;
    decltype(&EVP_DigestUpdate) digestUpdate;
    decltype(&EVP_DigestFinal_ex) digestFinal;
    decltype(&EVP_PKEY_new_raw_public_key) pkeyNewRawPublicKey;
    decltype(&EVP_PKEY_free) pkeyFree;
    decltype(&EVP_DigestVerifyInit) digestVerifyInit;
    decltype(&EVP_DigestVerify) digestVerify;
};

/// Loads libcrypto on its first call and initialises it without an exit handler (see
/// iniciarOpenSsl); a thread that calls meanwhile waits for that load. Throws ErrorPlataforma
/// when it cannot be loaded (a later call tries again). Whatever else in the process uses
/// OpenSSL (libcurl) must come after this call.
const FuncionesCrypto& libcrypto();
