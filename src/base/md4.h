#pragma once

#include <cstddef>
#include <memory>

struct evp_md_ctx_st;

/// MD4, the strong block checksum of zsync's control files. OpenSSL 3 keeps it in its legacy
/// provider, which is loaded into a library context of its own so that the rest of the program
/// keeps OpenSSL's default algorithms. One object per thread; throws ErrorPlataforma when
/// OpenSSL offers no MD4.
class Md4 {
public:
    static constexpr std::size_t largo = 16;

    Md4();
    Md4(Md4&&) noexcept;
    Md4& operator=(Md4&&) noexcept;
    ~Md4();

    /// The digest of one buffer, into salida (16 bytes).
    void resumir(const unsigned char* datos, std::size_t bytes, unsigned char* salida);

    /// Whether OpenSSL offers MD4 here.
    static bool disponible();

private:
    struct Liberar {
        void operator()(evp_md_ctx_st* contexto) const;
    };
    std::unique_ptr<evp_md_ctx_st, Liberar> contexto_;
};
