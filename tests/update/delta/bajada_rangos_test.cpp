/*
 * Runs a ranged download against a scripted server and a hand-moved clock, to check that a
 * transfer which trickles below the minimum rate for 30 seconds ends with an error.
 */
#include "red/http.h"
#include "support/reloj_prueba.h"
#include "support/servidor_guion.h"
#include "update/delta/bajada_rangos.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// Takes pointers and values, not references to temporaries, because the coroutine goes on after
// the call returns. `fin` stays unset while it runs, then holds an empty text on success or the
// error's description.
QCoro::Task<> bajar(ServicioHttp* http, Reloj* reloj, QUrl url, DestinoRangos destino,
                    std::optional<QString>* fin) {
    QList<RangoBytes> rangos;
    rangos.append({0, 10});
    try {
        co_await bajarRangos(*http, *reloj, url, rangos, 100, 0, destino);
        *fin = QString();
    } catch (const std::exception& error) {
        *fin = descripcion(error);
    }
}

TEST(BajadaRangos, UnServidorQueGoteaSeDaPorParado) {
    ServidorGuion servidor;
    servidor.responder(Guion()
                           .cabecera(206, 10, {{"Content-Range", "bytes 0-9/100"}})
                           .enviar("012")
                           .retener()
                           .enviar("3456789"));
    RelojPrueba reloj;
    ServicioHttp http;
    QByteArray recibido;
    const DestinoRangos destino{[&](qint64, QByteArrayView trozo) { recibido += trozo; },
                                [](RangoBytes) {}};
    std::optional<QString> fin;
    QCoro::Task<> tarea = bajar(&http, &reloj, servidor.url(), destino, &fin);

    // The clock moves only once the first three bytes are in.
    ASSERT_TRUE(esperarHasta([&] { return recibido.size() == 3; }));
    reloj.avanzar(20s);
    procesarPendientes();
    EXPECT_FALSE(fin) << "under 1 KiB, but not for 30 s yet";
    // That makes 32 seconds in all, past the 30 second limit.
    reloj.avanzar(12s);
    ASSERT_TRUE(esperarHasta([&] { return fin.has_value(); }));
    EXPECT_EQ(*fin, "la descarga se quedó parada");
    servidor.soltar();
}

} // namespace
