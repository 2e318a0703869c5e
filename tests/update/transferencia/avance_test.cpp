#include "estado/estado.h"
#include "support/reloj_prueba.h"
#include "update/transferencia/avance.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr qint64 mega = 1048576;

struct Entorno {
    Entorno() {
        QObject::connect(&estado, &EstadoLauncher::cambiado, [this](Cambio cambio) {
            EXPECT_EQ(cambio, Cambio::lineaActualizacion);
            lineas.push_back({estado.detalle, estado.porcentaje});
        });
    }

    struct Linea {
        QString detalle;
        qint64 porcentaje;
        bool operator==(const Linea&) const = default;
    };

    EstadoLauncher estado{Config{}};
    RelojPrueba reloj;
    std::vector<Linea> lineas;
};

TEST(Avance, LasCifrasDeMegasRedondeanComoPrintfYCeroEsCienPorCiento) {
    const struct {
        const char* nombre;
        qint64 total;
        qint64 presentes;
        Entorno::Linea linea;
    } casos[] = {
        // Both ties go to the even digit, as printf's %.1f does.
        {"2.25 de 10.25",
         10 * mega + mega / 4,
         2 * mega + mega / 4,
         {"pack/root.pck  ·  2.2 / 10.2 MB", 21}},
        {"412.6 de 1231.5",
         1231 * mega + mega / 2,
         412 * mega + 629146,
         {"pack/root.pck  ·  412.6 / 1231.5 MB", 33}},
        {"nada que bajar", 0, 0, {"pack/root.pck  ·  0.0 / 0.0 MB", 100}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Entorno entorno;
        Avance avance(entorno.estado, entorno.reloj, caso.total);
        avance.aviso(QStringLiteral("pack/root.pck"))(caso.presentes);
        EXPECT_EQ(entorno.lineas, std::vector{caso.linea});
        EXPECT_EQ(entorno.estado.bytesHechos, caso.presentes);
        EXPECT_EQ(entorno.estado.bytesTotales, caso.total);
    }
}

// The line is redrawn when the percentage changes or a quarter second has passed, and always at
// the first bytes of an attempt.
TEST(Avance, ProgresoLimitadoACambiosDePorcentajeOCuartoDeSegundo) {
    Entorno entorno;
    Avance avance(entorno.estado, entorno.reloj, 100 * mega);
    auto aviso = avance.aviso(QStringLiteral("a.pck"));
    aviso(mega / 2);
    ASSERT_EQ(entorno.lineas.size(), 1u);

    aviso(mega / 2 + 10); // same percentage, no time passed
    EXPECT_EQ(entorno.lineas.size(), 1u);
    entorno.reloj.avanzar(250ms);
    aviso(mega / 2 + 20); // a quarter second is not more than a quarter second
    EXPECT_EQ(entorno.lineas.size(), 1u);
    entorno.reloj.avanzar(1ms);
    aviso(mega / 2 + 30);
    EXPECT_EQ(entorno.lineas.size(), 2u);

    aviso(2 * mega); // a new percentage shows at once
    EXPECT_EQ(entorno.lineas.size(), 3u);
    EXPECT_EQ(entorno.lineas.back().porcentaje, 2);

    avance.aviso(QStringLiteral("a.pck"))(0); // a new attempt starts again from the start
    ASSERT_EQ(entorno.lineas.size(), 4u);
    EXPECT_EQ(entorno.lineas.back(), (Entorno::Linea{"a.pck  ·  0.0 / 100.0 MB", 0}));
}

// Files side by side add up; the detail names the one that moved last; a finished file counts
// its whole size, whatever its attempts reported.
TEST(Avance, ArchivosALaVezSumanSusBytes) {
    Entorno entorno;
    Avance avance(entorno.estado, entorno.reloj, 10 * mega);
    auto a = avance.aviso(QStringLiteral("a.pck"));
    auto b = avance.aviso(QStringLiteral("b.pck"));
    a(3 * mega);
    b(2 * mega);
    EXPECT_EQ(entorno.lineas.back(), (Entorno::Linea{"b.pck  ·  5.0 / 10.0 MB", 50}));
    avance.terminado(QStringLiteral("a.pck"), 4 * mega);
    b(3 * mega);
    EXPECT_EQ(entorno.lineas.back(), (Entorno::Linea{"b.pck  ·  7.0 / 10.0 MB", 70}));
}

} // namespace
