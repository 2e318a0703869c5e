#include "base/error.h"
#include "red/http.h"
#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "support/impresion.h"
#include "support/puerto_cerrado.h"
#include "support/reloj_prueba.h"
#include "support/servidor_guion.h"
#include "update/transferencia/texto_remoto.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

const QString estadoReintento = QStringLiteral("Buscando actualizaciones…");

struct Entorno {
    Entorno() {
        estado.estado = QStringLiteral("antes");
        estado.detalle = QStringLiteral("detalle antes");
        estado.porcentaje = 37;
        QObject::connect(&estado, &EstadoLauncher::cambiado,
                         [this](Cambio cambio) { cambios.push_back(cambio); });
    }

    /// The text, or the description of the error it failed with prefixed by "error: ".
    QString bajar(const QUrl& url) {
        try {
            return esperarTarea(textos.bajarTexto(url, estadoReintento));
        } catch (const std::exception& error) {
            return "error: " + descripcion(error);
        }
    }

    EstadoLauncher estado{Config{}};
    RelojPrueba reloj;
    ServicioHttp http;
    TextoRemoto textos{estado, reloj, http};
    std::vector<Cambio> cambios;
};

TEST(BajarTexto, ReintentosEsperasYTextos) {
    const struct {
        const char* nombre;
        std::vector<int> estados;
        QString resultado;
        std::vector<Milisegundos> esperas;
        QString detalle;
    } casos[] = {
        {"primero bien", {200}, "cuerpo 1", {}, "detalle antes"},
        {"dos 503 y bien",
         {503, 503, 200},
         "cuerpo 3",
         {3s, 6s},
         "Sin conexión con el servidor, reintento 2/4…"},
        {"404 siempre",
         {404, 404, 404, 404, 404},
         "error: el servidor respondió 404",
         {3s, 6s, 9s, 12s},
         "Sin conexión con el servidor, reintento 4/4…"},
        {"204 vale", {204}, "", {}, "detalle antes"},
        {"299 vale", {299}, "cuerpo 1", {}, "detalle antes"},
        {"300 no vale",
         {300, 300, 300, 300, 300},
         "error: el servidor respondió 300",
         {3s, 6s, 9s, 12s},
         "Sin conexión con el servidor, reintento 4/4…"},
        {"el quinto intento vale",
         {500, 500, 500, 500, 200},
         "cuerpo 5",
         {3s, 6s, 9s, 12s},
         "Sin conexión con el servidor, reintento 4/4…"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        for (std::size_t i = 0; i < caso.estados.size(); ++i)
            servidor.responder(Guion::completo(
                caso.estados[i],
                caso.estados[i] == 204 ? QByteArray() : "cuerpo " + QByteArray::number(i + 1)));
        Entorno entorno;

        EXPECT_EQ(entorno.bajar(servidor.url("manifest_mac.txt")), caso.resultado);
        EXPECT_EQ(entorno.reloj.esperas(), caso.esperas);
        EXPECT_EQ(entorno.estado.detalle, caso.detalle);
        EXPECT_EQ(entorno.estado.porcentaje, 37);
        EXPECT_EQ(entorno.estado.estado, caso.esperas.empty() ? "antes" : estadoReintento);
        EXPECT_EQ(entorno.cambios,
                  std::vector<Cambio>(caso.esperas.size(), Cambio::lineaActualizacion));

        ASSERT_EQ(servidor.peticiones().size(), qsizetype(caso.estados.size()));
        for (const PeticionRecibida& peticion : servidor.peticiones()) {
            EXPECT_EQ(peticion.ruta, "/manifest_mac.txt");
            EXPECT_EQ(peticion.cabecera("user-agent"), "VELMORA-Launcher-Mac");
        }
    }
}

TEST(BajarTexto, SinRedFallaConElErrorDeLaPlataformaTrasCincoIntentos) {
    const PuertoCerrado cerrado;
    const QUrl url(cerrado.url().toString() + "m.txt");
    Entorno entorno;

    EXPECT_EQ(entorno.bajar(url), "error: Conexión rechazada");
    EXPECT_EQ(entorno.reloj.esperas(), (std::vector<Milisegundos>{3s, 6s, 9s, 12s}));
    EXPECT_EQ(entorno.estado.detalle, "Sin conexión con el servidor, reintento 4/4…");
}

// The attempt stops at 64 MiB and holds nothing past it; a manifest that large is not one, and
// asking again brings the same: one manifest announcing 1 TiB was fetched five times over 30 s
// under "Sin conexión con el servidor, reintento n/4…".
TEST(BajarTexto, UnManifiestoDemasiadoGrandeFallaAlPrimerIntentoConSuMensaje) {
    const qint64 limite = qint64(64) << 20;
    const struct {
        const char* nombre;
        Guion guion;
        QString resultado;
    } casos[] = {
        {"anunciado un byte más", Guion().cabecera(200, limite + 1).retener(),
         "error: El manifiesto del servidor es demasiado grande."},
        {"anunciado un TiB", Guion().cabecera(200, qint64(1) << 40).retener(),
         "error: El manifiesto del servidor es demasiado grande."},
        {"sin largo y sin fin",
         Guion()
             .enviar("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
             .enviar(QByteArray(limite + 1, '\t'))
             .retener(),
         "error: El manifiesto del servidor es demasiado grande."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        servidor.responderSiempre(caso.guion);
        Entorno entorno;
        EXPECT_EQ(entorno.bajar(servidor.url()), caso.resultado);
        EXPECT_EQ(servidor.peticiones().size(), 1);
        EXPECT_EQ(entorno.reloj.esperas(), std::vector<Milisegundos>());
        EXPECT_EQ(entorno.estado.detalle, "detalle antes");
    }
}

TEST(BajarTexto, UnaRespuestaQueNoEsHttpSeAcepta) {
    CarpetaTemporal carpeta;
    const QString archivo = carpeta.escribir(QStringLiteral("manifest_mac.txt"), "local");
    Entorno entorno;
    EXPECT_EQ(entorno.bajar(QUrl::fromLocalFile(archivo)), "local");
    EXPECT_TRUE(entorno.reloj.esperas().empty());
}

TEST(BajarTexto, BytesQueNoSonUtf8SeVuelvenCaracterDeReemplazo) {
    ServidorGuion servidor;
    servidor.responder(Guion::completo(200, "Espa\xF1"
                                            "a"));
    Entorno entorno;
    EXPECT_EQ(entorno.bajar(servidor.url()), QStringLiteral("Espa\uFFFDa"));
    EXPECT_TRUE(entorno.reloj.esperas().empty());
}

} // namespace
