#include "app/velocimetro.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;

namespace {

TEST(Velocimetro, SinDosLecturasNoHayVelocidadNiTiempo) {
    Velocimetro velocimetro;
    EXPECT_FALSE(velocimetro.velocidad());
    velocimetro.medir(0ms, 0, 1000);
    EXPECT_FALSE(velocimetro.velocidad());
    EXPECT_FALSE(velocimetro.restante());
    // A second reading at the same instant measures nothing.
    velocimetro.medir(0ms, 500, 1000);
    EXPECT_FALSE(velocimetro.velocidad());
}

TEST(Velocimetro, RitmoConstanteCuentaAtrasSegundoASegundo) {
    Velocimetro velocimetro;
    const qint64 total = 100 * 1'000'000;
    for (int cuarto = 0; cuarto <= 40; ++cuarto)
        velocimetro.medir(Milisegundos(250 * cuarto), qint64(cuarto) * 250'000, total);
    // Ten seconds at 1 MB/s: 90 left.
    EXPECT_EQ(velocimetro.velocidad(), 1'000'000);
    EXPECT_EQ(velocimetro.restante(), 90);
}

// A connection with a burst every three quarters of a second: a one-second window holds one or
// two of them, so the current speed swings by half; the time left does not swing with it.
TEST(Velocimetro, ElTiempoRestanteNoSaltaConLasRafagas) {
    Velocimetro velocimetro;
    const qint64 total = 400 * 1'000'000;
    qint64 hecho = 0;
    std::optional<qint64> anterior;
    for (int cuarto = 0; cuarto <= 400; ++cuarto) {
        velocimetro.medir(Milisegundos(250 * cuarto), hecho, total);
        hecho += cuarto % 3 == 0 ? 1'400'000 : 300'000;
        if (cuarto < 40 || cuarto % 4 != 0)
            continue;
        const std::optional<qint64> restante = velocimetro.restante();
        ASSERT_TRUE(restante);
        if (anterior) {
            // One second later: one second less, give or take one and 2 %.
            EXPECT_LE(double(std::abs(*anterior - 1 - *restante)), 1 + 0.02 * double(*restante))
                << cuarto;
        }
        anterior = restante;
    }
    EXPECT_TRUE(velocimetro.velocidad() == 2'300'000 || velocimetro.velocidad() == 3'400'000);
}

TEST(Velocimetro, OtroTotalEmpiezaDeNuevo) {
    Velocimetro velocimetro;
    velocimetro.medir(0ms, 0, 1000);
    velocimetro.medir(1000ms, 500, 1000);
    ASSERT_EQ(velocimetro.restante(), 1);
    velocimetro.medir(2000ms, 0, 5000);
    EXPECT_FALSE(velocimetro.velocidad());
    EXPECT_FALSE(velocimetro.restante());
    velocimetro.medir(3000ms, 100, 5000);
    EXPECT_EQ(velocimetro.velocidad(), 100);
    EXPECT_EQ(velocimetro.restante(), 49);
}

} // namespace
