/*
 * Tests the periodic reload of the news: RecargaNoticias loads after every ten minutes of its
 * clock, or at once through recargar, and does not run two loads together. Time comes from a
 * RelojPrueba moved by hand, while requests go through the event loop to a scripted server, so a
 * test advances the clock and then waits for the load to end.
 */
#include "estado/estado.h"
#include "red/http.h"
#include "status/recarga_noticias.h"
#include "support/reloj_prueba.h"
#include "support/servidor_guion.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QByteArray documento(int jugadores, const char* titulo) {
    // titulo goes into the JSON as it stands, so it must not contain quotes or backslashes.
    return R"({"online":true,"players":)" + QByteArray::number(jugadores) +
           R"(,"news":[{"title":")" + titulo + R"(","url":"https://v.example/1"}]})";
}

class Recarga : public testing::Test {
protected:
    Recarga() { estado.config.siteUrl = servidor.url().toString(); }

    qsizetype pedidos() const { return servidor.peticiones().size(); }
    bool esperarPedidos(qsizetype n) {
        // The server can count a request before its answer has been handled, so this also waits
        // for the load to end, when the state is ready to check.
        return esperarHasta([&] { return pedidos() == n && !recarga.cargando(); });
    }

    ServidorGuion servidor;
    EstadoLauncher estado{Config{}};
    ServicioHttp http;
    RelojPrueba reloj;
    // Declared last because it is built over the three members before it, and so is destroyed
    // first.
    RecargaNoticias recarga{estado, http, reloj};
};

TEST_F(Recarga, CadaDiezMinutosConLosDatosNuevos) {
    servidor.responder(Guion::completo(200, documento(10, "Primera")));
    servidor.responder(Guion::completo(200, documento(20, "Segunda")));
    // One millisecond short of the interval; events are then processed so that a load started too
    // early would show up.
    reloj.avanzar(10min - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidos(), 0);
    reloj.avanzar(1ms);
    ASSERT_TRUE(esperarPedidos(1));
    EXPECT_EQ(servidor.peticiones()[0].ruta, "/api/launcher");
    EXPECT_EQ(estado.jugadores, 10);
    EXPECT_EQ(estado.noticias.value(0).titulo, QStringLiteral("Primera"));

    reloj.avanzar(10min);
    ASSERT_TRUE(esperarPedidos(2));
    EXPECT_EQ(estado.jugadores, 20);
    EXPECT_EQ(estado.noticias.value(0).titulo, QStringLiteral("Segunda"));
}

TEST_F(Recarga, UnaCargaALaVezYLoMostradoSeQuedaMientras) {
    estado.servidorConocido = true;
    estado.jugadores = 5;
    estado.noticias = {{QStringLiteral("Vieja"), {}, {}, QStringLiteral("https://v.example/0")}};
    const QByteArray nueva = documento(30, "Nueva");
    servidor.responder(Guion().retener().cabecera(200, nueva.size()).enviar(nueva));
    recarga.recargar();
    // The first load must be under way before the second call and the full interval try to start
    // another.
    ASSERT_TRUE(servidor.esperarRetenida());
    recarga.recargar();
    reloj.avanzar(10min);
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidos(), 1) << "a second load started while the first was running";
    EXPECT_EQ(estado.jugadores, 5);
    EXPECT_EQ(estado.noticias.value(0).titulo, QStringLiteral("Vieja"));

    servidor.soltar();
    ASSERT_TRUE(esperarPedidos(1));
    EXPECT_EQ(estado.jugadores, 30);
    // Once it has ended, the next request loads again.
    servidor.responder(Guion::completo(200, documento(40, "Otra")));
    recarga.recargar();
    ASSERT_TRUE(esperarPedidos(2));
    EXPECT_EQ(estado.jugadores, 40);
}

} // namespace
