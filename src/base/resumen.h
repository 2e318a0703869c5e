#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <memory>

struct evp_md_ctx_st;
struct evp_md_st;

/// An incremental digest on OpenSSL's EVP interface: SHA-256 of the game's files, MD4 and SHA-1
/// of zsync's control files, BLAKE2b-512 of pre-hashed signatures. MD4 lives in OpenSSL 3's
/// legacy provider, which is loaded into a library context of its own so that the rest of the
/// program keeps OpenSSL's default algorithms. One object per thread; every step throws
/// ErrorPlataforma when OpenSSL refuses it or does not offer the algorithm.
class Resumen {
public:
    enum class Algoritmo { sha1, sha256, md4, blake2b512 };

    /// The digest's length in bytes.
    static constexpr std::size_t largoDe(Algoritmo algoritmo) {
        switch (algoritmo) {
        case Algoritmo::sha1:
            return 20;
        case Algoritmo::sha256:
            return 32;
        case Algoritmo::md4:
            return 16;
        case Algoritmo::blake2b512:
            return 64;
        }
        return 0;
    }

    /// The digest of one buffer.
    static QByteArray de(Algoritmo algoritmo, QByteArrayView bytes);
    /// Whether OpenSSL offers the algorithm here.
    static bool disponible(Algoritmo algoritmo);

    explicit Resumen(Algoritmo algoritmo);
    Resumen(Resumen&&) noexcept;
    Resumen& operator=(Resumen&&) noexcept;
    ~Resumen();

    void agregar(QByteArrayView bytes);
    /// The digest of everything added since the last one; the object then starts anew.
    QByteArray terminar();
    /// terminar() into salida, which holds largoDe() bytes: no allocation, for the per-block
    /// digests of a delta.
    void terminar(unsigned char* salida);
    /// The digest of bytes alone into salida, as agregar() then terminar(salida).
    void resumir(QByteArrayView bytes, unsigned char* salida);

private:
    void empezar();

    struct Liberar {
        void operator()(evp_md_ctx_st* contexto) const;
    };
    Algoritmo algoritmo_;
    const evp_md_st* md_;
    std::unique_ptr<evp_md_ctx_st, Liberar> contexto_;
    /// Whether the context holds a digest begun: it begins at the first byte after a digest.
    bool empezado_ = false;
};
