/*
 * Checks the launcher state object with no launcher around it: its fields at birth, what
 * ponerEstado changes, and who hears of it. A test builds an EstadoLauncher from a default Config,
 * connects a lambda to cambiado where signals matter, then reads the public fields directly. Plain
 * field writes stay silent, while ponerEstado writes and then signals.
 */
#include "estado/estado.h"

#include <gtest/gtest.h>

namespace {

TEST(EstadoLauncher, ValoresIniciales) {
    const EstadoLauncher estado(Config{});
    EXPECT_EQ(estado.estado, "Buscando actualizaciones…");
    EXPECT_EQ(estado.detalle, "");
    EXPECT_EQ(estado.porcentaje, 0);
    EXPECT_TRUE(estado.ocupado);
    EXPECT_FALSE(estado.puedeJugar);
    EXPECT_FALSE(estado.fallo);
    EXPECT_FALSE(estado.servidorConocido);
    EXPECT_FALSE(estado.servidorOnline);
    EXPECT_EQ(estado.jugadores, 0);
    EXPECT_EQ(estado.discord, "");
    EXPECT_TRUE(estado.noticias.isEmpty());
    EXPECT_EQ(estado.versionInstalada, "sin-actualizar");
    EXPECT_TRUE(estado.cache.isEmpty());
}

TEST(EstadoLauncher, PonerEstadoCambiaSoloLoDadoYAnunciaLaLinea) {
    const struct {
        const char* nombre;
        std::optional<QString> estado;
        std::optional<QString> detalle;
        std::optional<qint64> porcentaje;
        QString estadoFinal;
        QString detalleFinal;
        qint64 porcentajeFinal;
    } casos[] = {
        {"nada", {}, {}, {}, "antes", "detalle antes", 7},
        {"soloPorcentaje", {}, {}, 42, "antes", "detalle antes", 42},
        {"todo", "Comprobando archivos…", "", 0, "Comprobando archivos…", "", 0},
        {"porEncimaDeCien", {}, {}, 150, "antes", "detalle antes", 150},
        {"negativo", {}, "d", -5, "antes", "d", -5},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EstadoLauncher estado(Config{});
        estado.estado = "antes";
        estado.detalle = "detalle antes";
        estado.porcentaje = 7;
        QList<Cambio> cambios;
        QObject::connect(&estado, &EstadoLauncher::cambiado,
                         [&](Cambio cambio) { cambios.append(cambio); });
        estado.ponerEstado(caso.estado, caso.detalle, caso.porcentaje);
        EXPECT_EQ(estado.estado, caso.estadoFinal);
        EXPECT_EQ(estado.detalle, caso.detalleFinal);
        EXPECT_EQ(estado.porcentaje, caso.porcentajeFinal);
        // Exactly one signal per call, even for "nada", where no field is given.
        EXPECT_EQ(cambios, QList<Cambio>{Cambio::lineaActualizacion});
    }
}

TEST(EstadoLauncher, CambiarUnCampoNoAnunciaNada) {
    EstadoLauncher estado(Config{});
    int pedidos = 0;
    QObject::connect(&estado, &EstadoLauncher::cambiado, [&] { ++pedidos; });
    estado.ocupado = false;
    estado.porcentaje = 34;
    EXPECT_EQ(pedidos, 0);
}

} // namespace
