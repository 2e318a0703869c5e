#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

/// An incremental SHA-256 digest on OpenSSL's EVP interface (it uses the CPU's SHA
/// instructions). Throws ErrorPlataforma if OpenSSL refuses a step.
class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    void agregar(QByteArrayView bytes);
    /// The 32-byte digest of everything added; the object cannot be used afterwards.
    QByteArray terminar();

private:
    struct Liberar {
        void operator()(evp_md_ctx_st* contexto) const;
    };
    std::unique_ptr<evp_md_ctx_st, Liberar> contexto_;
};
