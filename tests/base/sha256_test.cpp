/*
 * Checks the SHA-256 class against known digests, and checks that feeding data in pieces gives the
 * same digest as feeding it whole.
 */
#include "base/hex.h"
#include "base/sha256.h"

#include <gtest/gtest.h>

namespace {

TEST(Sha256, ValoresPublicados) {
    const struct {
        QByteArray entrada;
        const char* resumen;
    } casos[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {QByteArray(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& caso : casos) {
        Sha256 sha;
        sha.agregar(caso.entrada);
        EXPECT_EQ(hex(sha.terminar()), caso.resumen);
    }
}

TEST(Sha256, PorPartesIgualQueDeUnaVez) {
    const QByteArray datos = QByteArray(3 << 20, 'x') + "fin";
    Sha256 entero;
    entero.agregar(datos);
    Sha256 partes;
    // 4097 is 64 * 64 + 1, so the chunk edges drift through the 64-byte blocks of SHA-256. The
    // 3145731 bytes end with a chunk of 3332, which min() keeps in range.
    for (qsizetype i = 0; i < datos.size(); i += 4097)
        partes.agregar(
            QByteArrayView(datos).sliced(i, std::min<qsizetype>(4097, datos.size() - i)));
    EXPECT_EQ(partes.terminar(), entero.terminar());
}

} // namespace
