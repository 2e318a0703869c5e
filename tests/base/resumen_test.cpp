/*
 * Checks four digest algorithms through the three ways Resumen offers: de for a whole message in
 * one call, agregar with terminar for a message in pieces, and resumir into a buffer of the
 * caller. Known values settle the first and the last; the other tests then take de as their
 * reference. An object can be used again after terminar or resumir, with nothing left over from
 * the earlier message.
 */
#include "base/hex.h"
#include "base/resumen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Algoritmo = Resumen::Algoritmo;

// The tests of pieces and of reuse loop over this list, so an algorithm missing here is not
// covered by them.
const Algoritmo algoritmos[] = {Algoritmo::sha1, Algoritmo::sha256, Algoritmo::md4,
                                Algoritmo::blake2b512};

TEST(Resumen, ValoresPublicados) {
    const struct {
        Algoritmo algoritmo;
        QByteArray entrada;
        const char* resumen;
    } casos[] = {
        {Algoritmo::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Algoritmo::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Algoritmo::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {Algoritmo::sha256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Algoritmo::sha256, QByteArray(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {Algoritmo::md4, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {Algoritmo::md4, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {Algoritmo::md4, "message digest", "d9130a8164549fe818874806e1c7014b"},
        {Algoritmo::blake2b512, "",
         "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444"
         "934eb04b903a685b1448b755d56f701afe9be2ce"},
        {Algoritmo::blake2b512, "abc",
         "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5"
         "de4533cc9518d38aa8dbf1925ab92386edd4009923"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.resumen);
        // Stops here when the algorithm is not available, since the comparisons below would then
        // say nothing about its values.
        ASSERT_TRUE(Resumen::disponible(caso.algoritmo));
        const QByteArray deUnaVez = Resumen::de(caso.algoritmo, caso.entrada);
        EXPECT_EQ(hex(deUnaVez), caso.resumen);
        EXPECT_EQ(std::size_t(deUnaVez.size()), Resumen::largoDe(caso.algoritmo));

        // The allocation-free form writes the same bytes and not one past them.
        std::vector<unsigned char> salida(Resumen::largoDe(caso.algoritmo) + 1, 0xA5);
        Resumen resumen(caso.algoritmo);
        resumen.resumir(caso.entrada, salida.data());
        // Leaves out the extra guard byte: for SHA-1 the buffer has 21 bytes and the first 20 are
        // compared.
        EXPECT_EQ(hex(QByteArrayView(salida.data(), qsizetype(salida.size() - 1))), caso.resumen);
        EXPECT_EQ(salida.back(), 0xA5);
    }
}

TEST(Resumen, PorPartesIgualQueDeUnaVez) {
    const QByteArray datos = QByteArray(3 << 20, 'x') + "fin";
    for (const Algoritmo algoritmo : algoritmos) {
        SCOPED_TRACE(int(algoritmo));
        Resumen partes(algoritmo);
        // 4097 is one more than a power of two, so the cuts drift across the algorithms' internal
        // blocks. The 3145731 bytes make 767 full pieces and a last one of 3332, which the minimum
        // keeps inside the data.
        for (qsizetype i = 0; i < datos.size(); i += 4097)
            partes.agregar(
                QByteArrayView(datos).sliced(i, std::min<qsizetype>(4097, datos.size() - i)));
        EXPECT_EQ(partes.terminar(), Resumen::de(algoritmo, datos));
    }
}

// A download hands its half-fed digest to the transfer, and a delta reuses one object per block.
TEST(Resumen, SigueTrasMoverseYEmpiezaDeNuevoTrasTerminar) {
    for (const Algoritmo algoritmo : algoritmos) {
        SCOPED_TRACE(int(algoritmo));
        Resumen original(algoritmo);
        original.agregar("ab");
        Resumen movido = std::move(original);
        movido.agregar("c");
        EXPECT_EQ(movido.terminar(), Resumen::de(algoritmo, "abc"));
        movido.agregar("otro");
        EXPECT_EQ(movido.terminar(), Resumen::de(algoritmo, "otro"));
        // Nothing was added since the last terminar, so the result is the digest of an empty
        // message and not the previous one again.
        EXPECT_EQ(movido.terminar(), Resumen::de(algoritmo, ""));

        std::vector<unsigned char> bloque(Resumen::largoDe(algoritmo));
        movido.resumir("bloque 1", bloque.data());
        // Writes over the first result in the same buffer; any state kept from "bloque 1" would
        // change the digest compared below.
        movido.resumir("bloque 2", bloque.data());
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char*>(bloque.data()), qsizetype(bloque.size())),
            Resumen::de(algoritmo, "bloque 2"));
    }
}

} // namespace
