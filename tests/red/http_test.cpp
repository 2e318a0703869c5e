/*
 * Runs ServicioHttp against scripted servers, a closed port, local files and a real nginx. It pins
 * down what comes back as a RespuestaHttp and what is thrown: an HTTP status is an answer even
 * when it reports an error, while a failed transfer or a successful body over the cap is an
 * exception. The helpers traer and errorAlTraer wait for the coroutine to finish, so each test
 * reads as plain sequential code.
 */
#include "base/error.h"
#include "red/http.h"
#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "support/impresion.h"
#include "support/nginx.h"
#include "support/puerto_cerrado.h"
#include "support/servidor_guion.h"

#include <QCoro/QCoroTask>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// One TiB, far above any body here, so the cap plays no part in tests that use it. The cast comes
// before the shift because 1 << 40 does not fit in an int.
const LimiteCuerpo sinLimite{qint64(1) << 40, QStringLiteral("demasiado grande")};

RespuestaHttp traer(ServicioHttp& http, const QUrl& url, Milisegundos plazo = 60s) {
    return esperarTarea(http.traer(http.peticion(url, plazo, Agente::launcher), sinLimite));
}

// Turns a platform error into its text and success into "sin error", so a test can compare either.
// Other exception types are not caught here and fail the test.
QString errorAlTraer(ServicioHttp& http, const QUrl& url, Milisegundos plazo = 60s) {
    try {
        traer(http, url, plazo);
    } catch (const ErrorPlataforma& error) {
        return descripcion(error);
    }
    return QStringLiteral("sin error");
}

TEST(ServicioHttp, CabecerasSegunElTipoDePeticion) {
    ServidorGuion servidor;
    servidor.responderSiempre(Guion::completo(200, "x"));
    ServicioHttp http;
    esperarTarea(http.traer(http.peticion(servidor.url("doc"), 20s, Agente::launcher), sinLimite));
    esperarTarea(http.traer(http.peticion(servidor.url("parte"), 60s, Agente::ninguno), sinLimite));

    ASSERT_EQ(servidor.peticiones().size(), 2);
    const PeticionRecibida& documento = servidor.peticiones()[0];
    EXPECT_EQ(documento.metodo, "GET");
    EXPECT_EQ(documento.ruta, "/doc");
    EXPECT_EQ(documento.cabecera("user-agent"), "VELMORA-Launcher-Mac");
    // Nothing is asked for compressed: a compressed body could expand past any cap.
    EXPECT_EQ(documento.cabecera("accept-encoding"), "identity");

    const PeticionRecibida& parte = servidor.peticiones()[1];
    // Without the launcher's agent the test checks only what the header is not, leaving open what
    // Qt sends by itself.
    EXPECT_NE(parte.cabecera("user-agent"), "VELMORA-Launcher-Mac");
    EXPECT_EQ(parte.cabecera("accept-encoding"), "identity");
    EXPECT_FALSE(parte.tiene("range"));
}

// An error status does not throw, so callers must look at estado before they use the body.
TEST(ServicioHttp, CualquierEstadoHttpEsUnaRespuestaConSuCuerpo) {
    const struct {
        int estado;
        QByteArray cuerpo;
    } casos[] = {{200, "hola"}, {204, ""},   {404, "<html>no</html>"},
                 {416, ""},     {500, "{}"}, {503, "luego"}};
    ServidorGuion servidor;
    ServicioHttp http;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.estado);
        servidor.responder(Guion::completo(caso.estado, caso.cuerpo));
        const RespuestaHttp respuesta = traer(http, servidor.url());
        EXPECT_TRUE(respuesta.esHttp);
        EXPECT_EQ(respuesta.estado, caso.estado);
        EXPECT_EQ(respuesta.cuerpo, caso.cuerpo);
    }
}

// A server that compresses although nothing compressed was asked for: Qt decodes only what it
// asked for itself, so the body arrives as sent and its announced length still matches it.
TEST(ServicioHttp, UnCuerpoComprimidoQueNoSePidioLlegaTalCual) {
    // qCompress puts a four-byte length before the zlib stream; mid(4) removes it.
    const QByteArray zlib = qCompress(QByteArray(1 << 20, 'a')).mid(4); // a raw zlib stream
    ServidorGuion servidor;
    servidor.responder(Guion::completo(200, zlib, {{"Content-Encoding", "deflate"}}));
    ServicioHttp http;
    const RespuestaHttp respuesta = traer(http, servidor.url());
    EXPECT_EQ(respuesta.cuerpo, zlib);
}

// A signature answered by a large "not found" page is missing, not too large.
TEST(ServicioHttp, UnaPaginaDeErrorQuePasaElLimiteSeDiceConSuEstado) {
    // The 5000-byte page passes this cap of 100 in each row, but only the 200 row turns into an
    // error. The 404 and 503 rows keep their status and lose their body. The 503 row also
    // announces 1 GiB and is then held open, so its result cannot depend on reading to the end.
    const LimiteCuerpo limite{100, QStringLiteral("demasiado grande")};
    const QByteArray pagina(5000, 'x');
    const struct {
        const char* nombre;
        Guion guion;
        QString resultado;
    } casos[] = {
        {"404 con largo", Guion::completo(404, pagina), "404 sin cuerpo"},
        {"503 sin fin", Guion().cabecera(503, 1 << 30).enviar(pagina).retener(), "503 sin cuerpo"},
        {"200 con largo", Guion::completo(200, pagina), "demasiado grande"},
    };
    ServicioHttp http;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // A new server for each row keeps a connection held open by one script away from the next.
        ServidorGuion servidor;
        servidor.responder(caso.guion);
        QString resultado;
        try {
            const RespuestaHttp respuesta = esperarTarea(
                http.traer(http.peticion(servidor.url(), 60s, Agente::launcher), limite));
            resultado = QStringLiteral("%1 %2")
                            .arg(respuesta.estado)
                            .arg(respuesta.cuerpo.isEmpty() ? "sin cuerpo" : "con cuerpo");
        } catch (const ErrorLauncher& error) {
            // The message is the one given in the LimiteCuerpo, passed on unchanged.
            resultado = error.mensaje();
        }
        EXPECT_EQ(resultado, caso.resultado);
    }
}

TEST(ServicioHttp, UnArchivoLocalNoEsHttp) {
    CarpetaTemporal carpeta;
    const QString ruta = carpeta.escribir(QStringLiteral("doc.txt"), "local");
    ServicioHttp http;
    const RespuestaHttp respuesta = traer(http, QUrl::fromLocalFile(ruta));
    EXPECT_FALSE(respuesta.esHttp);
    // A local file has no status, so estado stays 0; esHttp is what tells such an answer apart.
    EXPECT_EQ(respuesta.estado, 0);
    EXPECT_EQ(respuesta.cuerpo, "local");

    // The expected text is Spanish, so this check depends on system messages being given in that
    // language.
    EXPECT_THAT(errorAlTraer(http, QUrl::fromLocalFile(carpeta.ruta(QStringLiteral("falta"))))
                    .toStdString(),
                testing::HasSubstr("No hay ningún fichero o directorio con ese nombre"));
}

TEST(ServicioHttp, FallosDeTransferenciaConElTextoDeLaPlataforma) {
    ServicioHttp http;
    {
        SCOPED_TRACE("conexión rechazada");
        const PuertoCerrado cerrado;
        EXPECT_EQ(errorAlTraer(http, cerrado.url()), "Conexión rechazada");
    }
    {
        SCOPED_TRACE("cortada a mitad del cuerpo");
        ServidorGuion servidor;
        // The header announces 100 bytes but 5 arrive before the close, so a short body must not
        // pass for a complete one. The pause puts some time between the data and the close.
        servidor.responderSiempre(Guion().cabecera(200, 100).enviar("pocos").pausa(20ms).cerrar());
        // Only the presence of an error is checked, since its wording is not part of what is
        // promised here.
        EXPECT_NE(errorAlTraer(http, servidor.url()), "sin error");
    }
    {
        SCOPED_TRACE("conexión reiniciada");
        ServidorGuion servidor;
        // Qt repeats a request once when the connection dies before any answer.
        servidor.responderSiempre(Guion().abortar());
        EXPECT_NE(errorAlTraer(http, servidor.url()), "sin error");
    }
}

TEST(ServicioHttp, ElPlazoAgotadoSeLeeComoTiempoAgotadoNoComoCancelado) {
    ServidorGuion servidor;
    servidor.responder(Guion().retener());
    ServicioHttp http;
    // The server accepts the request and never answers, so the 150 ms limit is what ends it.
    const QString texto = errorAlTraer(http, servidor.url(), 150ms);
    EXPECT_EQ(texto, "La operación de red ha expirado");
    // The public function must give the same text, so that other code can recognise a time-out by
    // comparing with it.
    EXPECT_EQ(texto, ServicioHttp::textoTiempoAgotado());
}

TEST(ServidorNginx, SirveRangosConContenidoReal) {
    ServidorNginx nginx;
    ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    // The folder name has a space, so the request below must reach it through its encoded form,
    // a%20b.
    nginx.raiz().escribir(QStringLiteral("a b/c.pck"), "0123456789");
    ServicioHttp http;
    QNetworkRequest peticion =
        http.peticion(QUrl(nginx.url().toString() + "a%20b/c.pck"), 60s, Agente::ninguno);
    // An open range from offset 4 of the ten bytes leaves 456789, and status 206 shows that the
    // server honoured it.
    peticion.setRawHeader("Range", "bytes=4-");
    const RespuestaHttp respuesta = esperarTarea(http.traer(peticion, sinLimite));
    EXPECT_EQ(respuesta.estado, 206);
    EXPECT_EQ(respuesta.cuerpo, "456789");
}

} // namespace
