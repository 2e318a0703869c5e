/*
 * Checks how a size limit is read, first as bare text through leerLimite, then as the limite key
 * of a launcher.cfg that Config::leer loads from a temporary folder. Suffixes scale by powers of
 * 1024, and refused text gives nullopt, because 0 is itself a value.
 */
#include "settings/config.h"
#include "settings/limite.h"
#include "support/carpeta_temporal.h"

#include <gtest/gtest.h>

namespace {

TEST(LeerLimite, FormasAdmitidasYRechazadas) {
    // 8589934591 is 2^33 - 1, so shifted by 30 bits it is 2^63 - 2^30 and still fits qint64; one
    // more would be 2^63, which overflows.
    const struct {
        const char* texto;
        std::optional<qint64> valor;
    } casos[] = {
        {"0", 0},
        {"1500", 1500},
        {"4M", 4 << 20},
        {"4m", 4 << 20},
        {"512 K", 512 << 10},
        {"2G", 2LL << 30},
        {"8589934591G", 8589934591LL << 30},
        {"8589934592G", std::nullopt},
        {"K", std::nullopt},
        {"-4M", std::nullopt},
        {"+4M", std::nullopt},
        {"4MB", std::nullopt},
        {"4.5M", std::nullopt},
        {"4T", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        EXPECT_EQ(leerLimite(QString::fromUtf8(caso.texto)), caso.valor);
    }
}

TEST(LeerLimite, ClaveDeLauncherCfg) {
    const struct {
        const char* texto;
        qint64 limite;
    } casos[] = {
        {"", 0},
        {"limite = 4M\n", 4 << 20},
        {"LIMITE=300k\n", 300 << 10},
        // A value that does not read leaves the one before it.
        {"limite=1M\nlimite=mucho\n", 1 << 20},
        {"limite=1M\nlimite=0\n", 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        CarpetaTemporal carpeta;
        carpeta.escribir("launcher.cfg", caso.texto);
        EXPECT_EQ(Config::leer(carpeta.ruta(), {}).limite, caso.limite);
    }
}

} // namespace
