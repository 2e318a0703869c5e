/*
 * Checks how Llegadas joins the ranges that have arrived, and how a thread waiting for a range is
 * woken. The first test reports ranges in different orders and compares the gaps left in a
 * requested range with the answer of a wait that cannot block. The second keeps a real waiter on
 * another thread and ends its wait by an arrival, by the end of the download or by a stop request.
 */
#include "update/delta/llegadas.h"

#include <gtest/gtest.h>

#include <future>

namespace {

/// Whether the whole of rango has arrived, without waiting for it.
bool llego(Llegadas& llegadas, RangoBytes rango) {
    // The stop is requested before waiting, so esperar() answers from what has already arrived
    // instead of blocking.
    std::stop_source parar;
    parar.request_stop();
    return llegadas.esperar(rango, parar.get_token());
}

TEST(Llegadas, UnRangoLlegaSoloCuandoLoCubrenLasPartesQueLlegaron) {
    const struct {
        const char* nombre;
        QList<RangoBytes> llegan;
        RangoBytes pedido;
        /// The pieces of pedido still to come.
        QList<RangoBytes> faltan;
    } casos[] = {
        {"nada", {}, {0, 10}, {{0, 10}}},
        {"el mismo", {{0, 10}}, {0, 10}, {}},
        {"dentro de uno mayor", {{0, 100}}, {40, 60}, {}},
        {"le falta el final", {{0, 9}}, {0, 10}, {{9, 10}}},
        {"le falta el principio", {{1, 10}}, {0, 10}, {{0, 1}}},
        {"dos que se tocan, al revés", {{5, 10}, {0, 5}}, {0, 10}, {}},
        {"dos con un hueco", {{0, 4}, {5, 10}}, {0, 10}, {{4, 5}}},
        {"dos que se solapan", {{0, 7}, {3, 10}}, {0, 10}, {}},
        // A range that arrives over several that had arrived joins them all.
        {"uno sobre varios", {{10, 20}, {30, 40}, {50, 60}, {15, 55}}, {10, 60}, {}},
        {"varios, el último une", {{50, 60}, {10, 20}, {30, 40}, {20, 30}, {40, 50}}, {10, 60}, {}},
        {"huecos a ambos lados", {{20, 30}, {40, 50}}, {10, 60}, {{10, 20}, {30, 40}, {50, 60}}},
        {"fuera de lo que llegó", {{20, 30}}, {30, 40}, {{30, 40}}},
        {"vacío", {}, {7, 7}, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Llegadas llegadas;
        for (const RangoBytes& rango : caso.llegan)
            llegadas.llego(rango);

        // Both queries must agree: a range has arrived exactly when no gap is left in it. The
        // empty range 7 to 7 therefore counts as arrived with nothing reported.
        EXPECT_EQ(llegadas.faltanEn(caso.pedido), caso.faltan);
        EXPECT_EQ(llego(llegadas, caso.pedido), caso.faltan.isEmpty());
    }
}

TEST(Llegadas, QuienEsperaDespiertaConElRangoOConElFinDeLaDescarga) {
    enum class Suceso { llega, terminaSinEl, terminaConEl, parar };
    const struct {
        const char* nombre;
        Suceso suceso;
        bool llego;
    } casos[] = {
        {"llega", Suceso::llega, true},
        {"la descarga termina sin traerlo", Suceso::terminaSinEl, false},
        {"la descarga lo trajo y termina", Suceso::terminaConEl, true},
        {"se para", Suceso::parar, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Llegadas llegadas;
        std::stop_source parar;
        std::future<bool> espera = std::async(std::launch::async, [&] {
            return llegadas.esperar({100, 200}, parar.get_token());
        });
        // Arrivals that do not cover it leave it waiting.
        llegadas.llego({0, 150});
        // Half of the range, 100 to 150, is covered by now, and the waiter must still be blocked
        // after 20 ms.
        ASSERT_EQ(espera.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);

        switch (caso.suceso) {
        case Suceso::llega:
            llegadas.llego({150, 200});
            break;
        // The waiter may wake at either call. It must answer true even if it first runs after
        // terminar(), so coverage counts before the end of the download.
        case Suceso::terminaConEl:
            llegadas.llego({150, 200});
            llegadas.terminar();
            break;
        case Suceso::terminaSinEl:
            llegadas.terminar();
            break;
        case Suceso::parar:
            parar.request_stop();
            break;
        }

        EXPECT_EQ(espera.get(), caso.llego);
    }
}

} // namespace
