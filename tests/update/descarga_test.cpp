/*
 * Checks a single download attempt, from the Range header it sends to the part file it leaves,
 * mostly against a server that plays scripted answers. Prueba owns what the transfer needs and
 * lays down the part file with its matching hash state. Its empezar launches the coroutine correr,
 * which stores the outcome in resultado or error and then raises listo; bajar also runs the event
 * loop until that happens. Tests about time call empezar themselves, wait for a known point of the
 * exchange and only then move the test clock, because stalls and deadlines are measured on it.
 */
#include "support/carpeta_temporal.h"
#include "support/impresion.h"
#include "support/reloj_prueba.h"
#include "support/servidor_guion.h"
#include "update/descarga.h"
#include "update/error.h"
#include "update/hex.h"

#include <QFile>
#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// Ten bytes, the same as the default total of Prueba, so a prefix "0123" leaves exactly "456789"
// to fetch.
const QByteArray contenido = "0123456789";

QByteArray sha256(const QByteArray& bytes) {
    Sha256 sha;
    sha.agregar(bytes);
    return sha.terminar();
}

/// One Descarga against the scripted server, with the part file in a temporary folder.
struct Prueba {
    /// Lays prefijo in the part file (none at all when absent) and makes the transfer.
    explicit Prueba(std::optional<QByteArray> prefijo = std::nullopt, qint64 total = 10,
                    QString nombreParte = QStringLiteral("root.pck.part")) {
        parte = carpeta.ruta(nombreParte);
        // The hash must have taken in the same bytes as the part file: the transfer only adds what
        // it receives, and the final digest has to cover the whole file.
        Sha256 sha;
        if (prefijo) {
            carpeta.escribir(nombreParte, *prefijo);
            sha.agregar(*prefijo);
        }
        // The callback captures this, so a Prueba has to stay at one address while its transfer
        // can still report progress.
        descarga = std::make_unique<Descarga>(
            parte, std::move(sha), prefijo ? prefijo->size() : 0, total,
            [this](qint64 leido) { progresos.push_back(leido); }, http, reloj);
    }

    /// Starts the transfer; it runs as the event loop runs.
    void empezar(const QUrl& url) { tarea.emplace(correr(url)); }
    // Lets a test ask whether the coroutine has ended, well or badly, without running the event
    // loop.
    bool terminada() const { return listo; }
    /// Starts, runs to the end and answers the error text, or "" on success.
    QString bajar(const QUrl& url) {
        empezar(url);
        EXPECT_TRUE(esperarHasta([this] { return listo; }));
        return error;
    }

    // Tells a missing part file (nullopt) from an empty one (an empty array); the tests expect
    // different things of each.
    std::optional<QByteArray> enDisco() const {
        QFile archivo(parte);
        if (!archivo.open(QIODevice::ReadOnly))
            return std::nullopt;
        return archivo.readAll();
    }

    CarpetaTemporal carpeta;
    QString parte;
    RelojPrueba reloj;
    ServicioHttp http;
    std::vector<qint64> progresos;
    // Declared after reloj, http and progresos, which it works with, so it is destroyed before
    // them.
    std::unique_ptr<Descarga> descarga;
    std::optional<Descarga::Resultado> resultado;
    QString error;
    bool listo = false;

private:
    // The url is taken by value because the coroutine outlives the call to empezar: a reference
    // could dangle after the first suspension. Failures end up as text in error, so no
    // std::exception is left inside the task.
    QCoro::Task<> correr(QUrl url) {
        try {
            resultado = co_await descarga->bajar(url);
        } catch (const std::exception& fallo) {
            error = descripcion(fallo);
        }
        // Set last on both paths: whoever waits for listo can then read resultado or error at
        // once.
        listo = true;
    }

    std::optional<QCoro::Task<>> tarea;
};

TEST(Descarga, RespuestasDelServidor) {
    const QString cerrada = QStringLiteral("la conexión se cerró antes de terminar");
    const struct {
        const char* nombre;
        // Absent means that no part file is created; an empty array creates one of zero bytes.
        // Both must ask for the file from the start.
        std::optional<QByteArray> prefijo;
        Guion guion;
        QString error;
        // Absent means that the part file must be gone, as when a 200 answers a resumed request:
        // its body starts at byte 0 and cannot be appended to "0123".
        std::optional<QByteArray> enDisco;
        // Empty stands for a request without the header, not for a header with an empty value.
        QByteArray range;
    } casos[] = {
        {"desde cero", std::nullopt, Guion::completo(200, contenido), "", contenido, ""},
        {"un parcial vacío es desde cero", QByteArray(), Guion::completo(200, contenido), "",
         contenido, ""},
        {"206 desde cero también vale", std::nullopt, Guion::completo(206, contenido), "",
         contenido, ""},
        {"sigue tras los bytes presentes", "0123", Guion::completo(206, "456789"), "", contenido,
         "bytes=4-"},
        {"200 al continuar borra el parcial", "0123", Guion::completo(200, contenido),
         "el servidor no permite continuar la descarga", std::nullopt, "bytes=4-"},
        {"404", "0123", Guion::completo(404, "no"), "el servidor respondió 404", "0123",
         "bytes=4-"},
        {"416", "0123", Guion::completo(416), "el servidor respondió 416", "0123", "bytes=4-"},
        {"cuerpo corto terminado limpio", std::nullopt, Guion::completo(200, "01234"), cerrada,
         "01234", ""},
        {"más bytes de los esperados", std::nullopt, Guion::completo(200, contenido + "extra"), "",
         contenido + "extra", ""},
        {"goteo lento", std::nullopt, Guion().cabecera(200, 10).goteo(contenido, 3, 5ms), "",
         contenido, ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        servidor.responder(caso.guion);
        Prueba prueba(caso.prefijo);

        EXPECT_EQ(prueba.bajar(servidor.url("root.pck")), caso.error);
        EXPECT_EQ(prueba.enDisco(), caso.enDisco);
        // One request per case: a failed attempt is not repeated by Descarga itself.
        ASSERT_EQ(servidor.peticiones().size(), 1);
        EXPECT_EQ(servidor.peticiones()[0].cabecera("range"), caso.range);
        EXPECT_EQ(servidor.peticiones()[0].tiene("range"), !caso.range.isEmpty());
        if (caso.error.isEmpty()) {
            ASSERT_TRUE(prueba.resultado);
            // The digest is that of prefix and received bytes together. With "extra" at the end it
            // covers all 15 bytes: a body longer than total is not an error at this level.
            EXPECT_EQ(prueba.resultado->resumen, sha256(*caso.enDisco));
            EXPECT_EQ(prueba.resultado->leido, caso.enDisco->size());
        }
        // Progress after every chunk, growing up to the bytes present.
        EXPECT_TRUE(std::is_sorted(prueba.progresos.begin(), prueba.progresos.end()));
        // Skipped when nothing was reported or when the part file was deleted, since there is no
        // size to compare then.
        if (!prueba.progresos.empty() && caso.enDisco) {
            EXPECT_EQ(prueba.progresos.back(), caso.enDisco->size());
        }
    }
}

// A connection that dies in mid-body fails the attempt and keeps what arrived, no byte twice.
// Qt usually reports the platform's error; when it has quietly repeated the request on a new
// connection, it ends the reply without one and the short body tells instead.
TEST(Descarga, CortesDeConexionFallanYConservanLoRecibido) {
    const struct {
        const char* nombre;
        Guion guion;
    } casos[] = {
        {"cierre limpio", Guion().cabecera(206, 8).enviar("2345").pausa(20ms).cerrar()},
        {"reinicio", Guion().cabecera(206, 8).enviar("2345").pausa(20ms).abortar()},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        // The same script answers however many requests come, because a repeat by Qt would
        // otherwise find no answer. For that reason the number of requests is not checked below.
        servidor.responderSiempre(caso.guion);
        Prueba prueba("01");
        const QString error = prueba.bajar(servidor.url());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_NE(error, "Operación cancelada");
        // Two bytes from the prefix plus the four that arrived of the eight announced; a repeated
        // request must not append "2345" a second time.
        EXPECT_EQ(prueba.enDisco(), "012345");
        EXPECT_EQ(servidor.peticiones()[0].cabecera("range"), "bytes=2-");
    }
}

// The 302 must not be judged as the final status, and the Range header has to travel to the new
// address too; without it the second answer would not fit after "0123".
TEST(Descarga, LaRespuestaQueCuentaEsLaDelFinDeLasRedirecciones) {
    ServidorGuion servidor;
    servidor.responder(Guion::completo(302, {}, {{"Location", servidor.url("otro").toEncoded()}}));
    servidor.responder(Guion::completo(206, "456789"));
    Prueba prueba("0123");
    EXPECT_EQ(prueba.bajar(servidor.url()), "");
    EXPECT_EQ(prueba.enDisco(), contenido);
    ASSERT_EQ(servidor.peticiones().size(), 2);
    EXPECT_EQ(servidor.peticiones()[1].ruta, "/otro");
    EXPECT_EQ(servidor.peticiones()[1].cabecera("range"), "bytes=4-");
}

TEST(Descarga, ParcialQueNoSePuedeAbrirParaEscribir) {
    ServidorGuion servidor;
    servidor.responder(Guion::completo(200, contenido));
    // The parent folders do not exist and no prefix is given, so the constructor writes nothing
    // and the failure comes from the transfer opening the part file.
    Prueba prueba(std::nullopt, 10, QStringLiteral("no/existe/root.pck.part"));
    EXPECT_EQ(prueba.bajar(servidor.url()),
              "No se pudo escribir " + prueba.parte +
                  " (No hay ningún fichero o directorio con ese nombre).");
}

// A file: URL gives a reply without an HTTP status. It reads as 0, which is neither 200 nor 206,
// so the bytes are refused even though they could be read.
TEST(Descarga, RespuestaQueNoEsHttpCuentaComoEstadoCero) {
    CarpetaTemporal origen;
    const QString archivo = origen.escribir(QStringLiteral("root.pck"), contenido);
    Prueba prueba;
    EXPECT_EQ(prueba.bajar(QUrl::fromLocalFile(archivo)), "el servidor respondió 0");
}

TEST(Descarga, SinCabeceraLaVigiaParaTrasTreintaSegundos) {
    ServidorGuion servidor;
    servidor.responder(Guion().retener().cabecera(200, 10).enviar(contenido));
    Prueba prueba;
    prueba.empezar(servidor.url());
    // The clock may move only once the server holds the request; before that the jump could fall
    // outside the wait being tested.
    ASSERT_TRUE(servidor.esperarRetenida());

    prueba.reloj.avanzar(30s);
    // A condition that is never true simply runs the event loop for 20 ms, giving a stop that came
    // too early the chance to show.
    esperarHasta([] { return false; }, 20ms);
    EXPECT_FALSE(prueba.terminada()) << "30 s exactos aún no es una parada";
    // 30 + 2 = 32 s of silence, past the limit.
    prueba.reloj.avanzar(2s);
    ASSERT_TRUE(esperarHasta([&] { return prueba.terminada(); }));
    EXPECT_EQ(prueba.error, "la descarga se quedó parada");

    // What the server sends after the end changes nothing.
    servidor.soltar();
    esperarHasta([] { return false; }, 50ms);
    // Moving the clock after the end shows that no timer left over changes the outcome.
    prueba.reloj.avanzar(10s);
    EXPECT_TRUE(prueba.progresos.empty());
    // No byte arrived, so the part file was not even created.
    EXPECT_EQ(prueba.enDisco(), std::nullopt);
    EXPECT_EQ(prueba.error, "la descarga se quedó parada");
}

TEST(Descarga, ParadaAMitadDeCuerpoConservaLoRecibido) {
    ServidorGuion servidor;
    servidor.responder(Guion().cabecera(200, 10).enviar("012").retener().enviar("3456789"));
    Prueba prueba;
    prueba.empezar(servidor.url());
    // Once the first three bytes are reported, the silence is counted from them: 20 s is still
    // allowed, 20 + 12 = 32 s is not.
    ASSERT_TRUE(esperarHasta([&] { return !prueba.progresos.empty(); }));
    prueba.reloj.avanzar(20s);
    EXPECT_FALSE(prueba.terminada());
    prueba.reloj.avanzar(12s);
    ASSERT_TRUE(esperarHasta([&] { return prueba.terminada(); }));
    EXPECT_EQ(prueba.error, "la descarga se quedó parada");

    servidor.soltar();
    esperarHasta([] { return false; }, 50ms);
    // The bytes released after the stop are neither reported nor written.
    EXPECT_EQ(prueba.progresos, std::vector<qint64>{3});
    EXPECT_EQ(prueba.enDisco(), "012");
}

// Three pieces 25 s apart: 50 s in all, but never 30 s without a byte.
TEST(Descarga, GoteoPorDebajoDelLimiteNoSeParaPeroElPlazoTotalSi) {
    // The same script runs twice. Each piece restarts the count of silence, and 25 s is under 30,
    // but the total deadline is not restarted: with 40 s, the first jump fits and the second, at
    // 50 s, does not.
    for (const bool plazoCorto : {false, true}) {
        SCOPED_TRACE(plazoCorto ? "plazo total de 40 s" : "plazo total normal");
        ServidorGuion servidor;
        servidor.responder(
            Guion().cabecera(200, 9).enviar("012").retener().enviar("345").retener().enviar("678"));
        Prueba prueba(std::nullopt, 9);
        if (plazoCorto)
            prueba.descarga->plazoTotal = 40s;
        prueba.empezar(servidor.url());
        for (qint64 llegados : {3, 6}) {
            // Every piece has three bytes and gives one report, so one report means 3 bytes and
            // two mean 6. Waiting here makes sure that the piece was received before the clock
            // jumps.
            ASSERT_TRUE(
                esperarHasta([&] { return prueba.progresos.size() * 3 == size_t(llegados); }));
            prueba.reloj.avanzar(25s);
            servidor.soltar();
        }
        ASSERT_TRUE(esperarHasta([&] { return prueba.terminada(); }));
        if (plazoCorto) {
            // The total deadline has its own text, different from that of a stall.
            EXPECT_EQ(prueba.error, ServicioHttp::textoTiempoAgotado());
        } else {
            EXPECT_EQ(prueba.error, "");
            EXPECT_EQ(prueba.enDisco(), "012345678");
        }
    }
}

} // namespace
