/*
 * Checks two qint64 helpers with tables of cases: a sum that stops at the limits of the type and a
 * percentage held between 0 and 100.
 */
#include "base/suma.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr qint64 maximo = std::numeric_limits<qint64>::max();
constexpr qint64 minimo = std::numeric_limits<qint64>::min();

TEST(Suma, SaturaEnLosExtremosEnVezDeDesbordar) {
    const struct {
        qint64 a, b, suma;
    } casos[] = {
        {1, 2, 3},
        {5'000'000'000'000'000'000, 5'000'000'000'000'000'000, maximo},
        {maximo, 1, maximo},
        {maximo, -1, maximo - 1},
        {-5'000'000'000'000'000'000, -5'000'000'000'000'000'000, minimo},
        {minimo, -1, minimo},
        {minimo, maximo, -1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.a << " + " << caso.b);
        EXPECT_EQ(sumaSaturada(caso.a, caso.b), caso.suma);
    }
}

TEST(Suma, PorcentajeSinDesbordarYEntreCeroYCien) {
    // The percentage is cut, not rounded: 2 of 3 gives 66, and maximo / 2 is just under half of
    // the odd maximo, so it gives 49. A total of zero or less counts as finished, 100.
    const struct {
        qint64 hecho, total, porcentaje;
    } casos[] = {
        {1, 3, 33},
        {2, 3, 66},
        {5, 0, 100},
        {5, -4, 100},
        {maximo, maximo, 100},
        {maximo / 2, maximo, 49},
        {maximo, 1, 100},
        {-1, 10, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.hecho << " / " << caso.total);
        EXPECT_EQ(porcentajeDe(caso.hecho, caso.total), caso.porcentaje);
    }
}

} // namespace
