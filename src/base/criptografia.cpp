#include "base/criptografia.h"

#include "base/error.h"
#include "base/libcrypto.h"

#include <memory>

namespace {

struct LiberarClave {
    void operator()(EVP_PKEY* clave) const { libcrypto().pkeyFree(clave); }
};
struct LiberarContexto {
    void operator()(EVP_MD_CTX* contexto) const { libcrypto().mdCtxFree(contexto); }
};
using Clave = std::unique_ptr<EVP_PKEY, LiberarClave>;
using Contexto = std::unique_ptr<EVP_MD_CTX, LiberarContexto>;

[[noreturn]] void fallar(const char* paso) {
    // The queue would otherwise carry this failure into the next OpenSSL call of the thread.
    libcrypto().errClearError();
    throw ErrorPlataforma(QStringLiteral("OpenSSL: falló %1").arg(QLatin1String(paso)));
}

void comprobar(int resultado, const char* paso) {
    if (resultado != 1)
        fallar(paso);
}

Contexto nuevoContexto() {
    Contexto contexto(libcrypto().mdCtxNew());
    if (!contexto)
        fallar("EVP_MD_CTX_new");
    return contexto;
}

const unsigned char* bytesDe(QByteArrayView bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

} // namespace

bool verificarEd25519(QByteArrayView clave, QByteArrayView mensaje, QByteArrayView firma) {
    const FuncionesCrypto& crypto = libcrypto();
    const Clave publica(crypto.pkeyNewRawPublicKey(EVP_PKEY_ED25519, nullptr, bytesDe(clave),
                                                   size_t(clave.size())));
    if (!publica)
        fallar("EVP_PKEY_new_raw_public_key");
    const Contexto contexto = nuevoContexto();
    // Ed25519 hashes the message itself: no digest is named.
    comprobar(crypto.digestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, publica.get()),
              "EVP_DigestVerifyInit");
    const int resultado = crypto.digestVerify(contexto.get(), bytesDe(firma), size_t(firma.size()),
                                              bytesDe(mensaje), size_t(mensaje.size()));
    if (resultado == 0) {
        // A signature that does not verify also leaves an entry in the error queue.
        crypto.errClearError();
        return false;
    }
    comprobar(resultado, "EVP_DigestVerify");
    return true;
}
