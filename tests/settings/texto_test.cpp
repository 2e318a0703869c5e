/*
 * Pins down two text helpers: leerEntero, which reads a whole text or gives nullopt, and
 * recortarBlancos, which trims both ends.
 */
#include "settings/texto.h"

#include <gtest/gtest.h>

namespace {

TEST(LeerEntero, SoloSignoYDigitosDentroDeRango) {
    // Both ends of qint64 are read exactly, and one step past either is refused, not clamped.
    const struct {
        const char* texto;
        std::optional<qint64> valor;
    } casos[] = {
        {"12", 12},
        {"+12", 12},
        {"-5", -5},
        {"0007", 7},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"12 ", std::nullopt},
        {" 12", std::nullopt},
        {"1e6", std::nullopt},
        {"+-1", std::nullopt},
        {"١٢", std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        EXPECT_EQ(leerEntero(QString::fromUtf8(caso.texto)), caso.valor);
    }
}

TEST(RecortarBlancos, QuitaBlancosHorizontalesYNoSaltos) {
    // The no-break space and the em space (U+2003) are trimmed too, while the inner blank stays.
    EXPECT_EQ(recortarBlancos(u" \t\u00a0valor x\u2003 "), u"valor x");
    EXPECT_EQ(recortarBlancos(u"\nvalor\n"), u"\nvalor\n");
    EXPECT_EQ(recortarBlancos(u"  "), u"");
}

} // namespace
