/*
 * Tests the status document in two stages: leerDocumentoEstado turns bytes into an optional
 * DocumentoEstado, and cargarNoticias fetches those bytes over HTTP and stores the result in the
 * launcher's state. The loading tests use an Entorno that starts out holding older values. A body
 * that reads as an object replaces them and announces two changes; a failed load keeps them and
 * announces one; an unusable address changes nothing at all.
 */
#include "estado/estado.h"
#include "red/http.h"
#include "status/estado_servidor.h"
#include "support/esperar_tarea.h"
#include "support/impresion.h"
#include "support/servidor_guion.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The extra and otro members must be skipped without harm, and the dates ayer and hoy show that a
// date is kept as plain text and not parsed.
const QByteArray documentoCompleto = R"({
    "online": true, "players": 57, "discord": "https://chat.example/velmora", "extra": [1],
    "news": [
        {"title": "Nueva temporada", "category": "Evento", "date": "2026-12-01", "url": "https://v.example/1"},
        {"title": "Mantenimiento", "category": "Aviso", "date": "ayer", "url": "https://v.example/2", "otro": 1},
        {"title": "Parche 1.2", "category": "Parche", "date": "hoy", "url": "https://v.example/3"}
    ]})";

TEST(LeerDocumentoEstado, ReglasDeCadaMiembro) {
    // A body that is not JSON, or whose root is not an object, gives nullopt; a member of an
    // unusable type leaves its default. players is cut towards zero (57.9 gives 57, -3.7 gives -3)
    // and held at the ends of qint64, so 1e300 gives the maximum. A number for online counts as
    // true unless it is 0. One element of news that is not an object empties the whole list, yet
    // members inside a news item that are not text become their JSON text, such as 42 or null.
    const struct {
        const char* nombre;
        QByteArray cuerpo;
        std::optional<DocumentoEstado> esperado;
    } casos[] = {
        {"documento completo", documentoCompleto,
         DocumentoEstado{true,
                         57,
                         "https://chat.example/velmora",
                         {{"Nueva temporada", "Evento", "2026-12-01", "https://v.example/1"},
                          {"Mantenimiento", "Aviso", "ayer", "https://v.example/2"},
                          {"Parche 1.2", "Parche", "hoy", "https://v.example/3"}}}},
        {"objeto vacío", "{}", DocumentoEstado{}},
        {"online 1", R"({"online": 1})", DocumentoEstado{true, 0, "", {}}},
        {"online -0.5", R"({"online": -0.5})", DocumentoEstado{true, 0, "", {}}},
        {"online 0", R"({"online": 0})", DocumentoEstado{}},
        {"online texto", R"({"online": "true"})", DocumentoEstado{}},
        {"online null", R"({"online": null})", DocumentoEstado{}},
        {"online objeto", R"({"online": {}})", DocumentoEstado{}},
        {"players con fracción", R"({"players": 57.9})", DocumentoEstado{false, 57, "", {}}},
        {"players negativo con fracción", R"({"players": -3.7})",
         DocumentoEstado{false, -3, "", {}}},
        {"players texto", R"({"players": "57"})", DocumentoEstado{}},
        {"players enorme", R"({"players": 1e300})",
         DocumentoEstado{false, std::numeric_limits<qint64>::max(), "", {}}},
        {"players mínimo de 64 bits", R"({"players": -9223372036854775808})",
         DocumentoEstado{false, std::numeric_limits<qint64>::min(), "", {}}},
        {"players máximo de 64 bits", R"({"players": 9223372036854775807})",
         DocumentoEstado{false, std::numeric_limits<qint64>::max(), "", {}}},
        {"players entero grande exacto", R"({"players": -9.2e18})",
         DocumentoEstado{false, -9200000000000000000, "", {}}},
        {"players bajo el mínimo", R"({"players": -1e19})",
         DocumentoEstado{false, std::numeric_limits<qint64>::min(), "", {}}},
        {"discord no texto", R"({"discord": 5})", DocumentoEstado{}},
        {"news no es lista", R"({"news": {"title": "x"}})", DocumentoEstado{}},
        {"news con un elemento que no es objeto",
         R"({"news": [{"title": "a"}, {"title": "b"}, "c"]})", DocumentoEstado{}},
        {"noticia sin categoría", R"({"news": [{"title": "a", "date": "d", "url": "u"}]})",
         DocumentoEstado{false, 0, "", {{"a", "", "d", "u"}}}},
        {"miembros de noticia que no son texto",
         R"({"news": [{"title": 42, "category": true, "date": null, "url": [1, "x"]},
                      {"title": 2.5, "category": {"a": 1}, "date": false, "url": -7}]})",
         DocumentoEstado{
             false,
             0,
             "",
             {{"42", "true", "null", "[1,\"x\"]"}, {"2.5", "{\"a\":1}", "false", "-7"}}}},
        {"lista en la raíz", "[1, 2]", std::nullopt},
        {"escalar en la raíz", "57", std::nullopt},
        {"HTML", "<html><body>404</body></html>", std::nullopt},
        {"vacío", "", std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const std::optional<DocumentoEstado> leido = leerDocumentoEstado(caso.cuerpo);
        // Both or neither must hold a value, which makes the dereferences of leido and
        // caso.esperado below valid.
        ASSERT_EQ(leido.has_value(), caso.esperado.has_value());
        if (!leido)
            continue;
        EXPECT_EQ(leido->online, caso.esperado->online);
        EXPECT_EQ(leido->jugadores, caso.esperado->jugadores);
        EXPECT_EQ(leido->discord, caso.esperado->discord);
        ASSERT_EQ(leido->noticias.size(), caso.esperado->noticias.size());
        for (qsizetype i = 0; i < leido->noticias.size(); ++i) {
            EXPECT_EQ(leido->noticias[i].titulo, caso.esperado->noticias[i].titulo);
            EXPECT_EQ(leido->noticias[i].categoria, caso.esperado->noticias[i].categoria);
            EXPECT_EQ(leido->noticias[i].fecha, caso.esperado->noticias[i].fecha);
            EXPECT_EQ(leido->noticias[i].url, caso.esperado->noticias[i].url);
        }
    }
}

/// The launcher state with values from an earlier load, counting whole-view redraws.
struct Entorno {
    // The starting values differ from those in documentoCompleto (12 players against 57, one news
    // item against three), so a test can tell replaced data from kept data.
    explicit Entorno(const QString& siteUrl) {
        estado.config.siteUrl = siteUrl;
        estado.servidorOnline = true;
        estado.jugadores = 12;
        estado.discord = QStringLiteral("antes");
        estado.noticias = {{"vieja", "c", "f", "u"}};
        QObject::connect(&estado, &EstadoLauncher::cambiado,
                         [this](Cambio cambio) { cambios.push_back(cambio); });
    }
    void cargar() { esperarTarea(cargarNoticias(estado, http)); }
    bool conservaLoAnterior() const {
        return estado.servidorOnline && estado.jugadores == 12 && estado.discord == "antes" &&
               estado.noticias.size() == 1;
    }

    EstadoLauncher estado{Config{}};
    ServicioHttp http;
    std::vector<Cambio> cambios;
};

/// The document followed by blanks up to largo bytes: still the same JSON.
QByteArray conRelleno(const QByteArray& documento, qsizetype largo) {
    // A largo below the document's size adds nothing, since QByteArray treats a negative count as
    // empty.
    return documento + QByteArray(largo - documento.size(), ' ');
}

TEST(CargarNoticias, ElEstadoHttpNoCuentaSoloElCuerpo) {
    // A 500 with a readable body is accepted, and the 404 fails because HTML is not JSON. The cut
    // connection announces 500 bytes and sends one. The size limit is inclusive: 1048576 bytes
    // load, while 1048577 are refused although the padding leaves the JSON the same.
    const struct {
        const char* nombre;
        Guion guion;
        bool conocido;
    } casos[] = {
        {"200 con el documento", Guion::completo(200, documentoCompleto), true},
        {"500 con JSON", Guion::completo(500, documentoCompleto), true},
        {"404 con HTML", Guion::completo(404, "<html>no</html>"), false},
        {"lista en la raíz", Guion::completo(200, "[]"), false},
        {"conexión cortada", Guion().cabecera(200, 500).enviar("{").cerrar(), false},
        {"1 MiB justo", Guion::completo(200, conRelleno(documentoCompleto, 1 << 20)), true},
        {"un byte más de 1 MiB", Guion::completo(200, conRelleno(documentoCompleto, (1 << 20) + 1)),
         false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        servidor.responder(caso.guion);
        Entorno entorno(servidor.url("sitio/").toString());
        // Starts from the opposite of the expected flag, so the check passes only if the load
        // really wrote it.
        entorno.estado.servidorConocido = !caso.conocido;

        entorno.cargar();
        EXPECT_EQ(entorno.estado.servidorConocido, caso.conocido);
        // The server panel is announced either way; the news only when the document was read,
        // since otherwise the old list stays.
        if (caso.conocido)
            EXPECT_EQ(entorno.cambios, (std::vector{Cambio::panelServidor, Cambio::noticias}));
        else
            EXPECT_EQ(entorno.cambios, std::vector{Cambio::panelServidor});
        if (caso.conocido) {
            EXPECT_EQ(entorno.estado.jugadores, 57);
            EXPECT_EQ(entorno.estado.discord, "https://chat.example/velmora");
            ASSERT_EQ(entorno.estado.noticias.size(), 3);
            EXPECT_EQ(entorno.estado.noticias[2].titulo, "Parche 1.2");
        } else {
            EXPECT_TRUE(entorno.conservaLoAnterior());
        }
        // One request per load, so a failure is not retried. The api/launcher path is appended to
        // the site's own sitio/ path instead of replacing it.
        ASSERT_EQ(servidor.peticiones().size(), 1);
        EXPECT_EQ(servidor.peticiones()[0].ruta, "/sitio/api/launcher");
        EXPECT_EQ(servidor.peticiones()[0].cabecera("user-agent"), "VELMORA-Launcher-Mac");
    }
}

TEST(CargarNoticias, UnDocumentoVacioBorraLoAnterior) {
    ServidorGuion servidor;
    // An empty object is a valid document, so its defaults overwrite the earlier values; that sets
    // it apart from a failed load, which keeps them.
    servidor.responder(Guion::completo(200, "{}"));
    Entorno entorno(servidor.url().toString());
    entorno.cargar();
    EXPECT_TRUE(entorno.estado.servidorConocido);
    EXPECT_FALSE(entorno.estado.servidorOnline);
    EXPECT_EQ(entorno.estado.jugadores, 0);
    EXPECT_EQ(entorno.estado.discord, "");
    EXPECT_TRUE(entorno.estado.noticias.isEmpty());
}

TEST(CargarNoticias, SinRespuestaATiempoElServidorQuedaDesconocido) {
    ServidorGuion servidor;
    servidor.responder(Guion().retener());
    Entorno entorno(servidor.url().toString());
    entorno.estado.servidorConocido = true;
    // The server holds its answer back, so the shortened limit of 100 ms is what ends the load.
    entorno.http.plazos.documentoEstado = 100ms;
    entorno.cargar();
    EXPECT_FALSE(entorno.estado.servidorConocido);
    EXPECT_TRUE(entorno.conservaLoAnterior());
    EXPECT_EQ(entorno.cambios, std::vector{Cambio::panelServidor});
}

TEST(CargarNoticias, UnaDireccionQueNoEsUrlNoCargaNada) {
    // The blanks make the host invalid, so there is no request to fail: the flag stays true and no
    // change is announced, unlike after a timeout.
    Entorno entorno(QStringLiteral("http://sitio con blancos/"));
    entorno.estado.servidorConocido = true;
    entorno.cargar();
    EXPECT_TRUE(entorno.estado.servidorConocido);
    EXPECT_TRUE(entorno.conservaLoAnterior());
    EXPECT_TRUE(entorno.cambios.empty());
}

} // namespace
