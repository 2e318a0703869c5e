/*
 * Tests the HTTP connection of the release check against a scripted local server. Each test queues
 * raw answers in ServidorGuion, sends a request through ConexionSonda and lets esperarTarea run
 * the coroutine to its end. The helper pedirTodo joins the two halves of an exchange: pedir gives
 * the header, then leer is called until the body ends. Failures of the network or the protocol
 * come out as ErrorPlataforma.
 */
#include "base/error.h"
#include "publicacion/conexion_sonda.h"
#include "support/esperar_tarea.h"
#include "support/servidor_guion.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Respondido {
    CabeceraHttp cabecera;
    QByteArray cuerpo;
};

// The method, URL and extra headers are taken by value, so they live in the coroutine's frame
// across its suspensions. The connection is a reference and must outlive the task.
QCoro::Task<Respondido> pedirTodo(ConexionSonda& conexion, QByteArray metodo, QUrl url,
                                  QByteArray extra = {}) {
    Respondido respondido;
    respondido.cabecera = co_await conexion.pedir(metodo, url, extra);
    for (;;) {
        // Three bytes at a time splits even "hola" over several reads, so a body has to survive
        // being cut anywhere. An empty piece marks its end.
        const QByteArray trozo = co_await conexion.leer(3);
        if (trozo.isEmpty())
            break;
        respondido.cuerpo += trozo;
    }
    co_return respondido;
}

TEST(ConexionSonda, LeeCadaFormaDeCuerpo) {
    const struct {
        const char* caso;
        QByteArray metodo;
        QByteArray respuesta;
        int estado;
        QByteArray cuerpo;
    } casos[] = {
        {"Content-Length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhola", 200, "hola"},
        {"chunked, with an extension and a trailer", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=1\r\nhola\r\n6\r\n "
         "mundo\r\n0\r\nX-Fin: si\r\n\r\n",
         200, "hola mundo"},
        {"no length: up to the close", "GET", "HTTP/1.1 200 OK\r\n\r\nhasta el cierre", 200,
         "hasta el cierre"},
        {"100 Continue before the answer", "GET",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 206 Partial Content\r\nContent-Length: "
         "1\r\nContent-Range: bytes 0-0/9\r\n\r\nx",
         206, "x"},
        {"HEAD: a length but no body", "HEAD",
         "HTTP/1.1 405 Not Allowed\r\nContent-Length: 157\r\n\r\n", 405, ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        ServidorGuion servidor;
        servidor.responder(Guion().enviar(caso.respuesta));
        ConexionSonda conexion(5s);

        const Respondido respondido =
            esperarTarea(pedirTodo(conexion, caso.metodo, servidor.url(u"a b/c.pck"_qs)));

        EXPECT_EQ(respondido.cabecera.estado, caso.estado);
        // In the HEAD case the header promises 157 bytes that never come, so the body must end at
        // once instead of waiting for them.
        EXPECT_EQ(respondido.cuerpo, caso.cuerpo);
        ASSERT_EQ(servidor.peticiones().size(), 1);
        const PeticionRecibida& peticion = servidor.peticiones()[0];
        EXPECT_EQ(peticion.metodo, caso.metodo);
        EXPECT_EQ(peticion.ruta, "/a%20b/c.pck");
        EXPECT_EQ(peticion.cabecera("accept-encoding"), "identity");
        EXPECT_EQ(peticion.cabecera("host"), servidor.url().authority().toLatin1());
    }
}

TEST(ConexionSonda, UnaConexionQueElServidorCerroEnReposoSeAbreOtraVez) {
    ServidorGuion servidor;
    // Kept alive as far as the client knows, then closed while idle.
    servidor.responder(Guion().enviar("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nun").cerrar());
    servidor.responder(Guion::completo(206, "x", {{"Content-Range", "bytes 0-0/2"}}));
    ConexionSonda conexion(5s);

    const Respondido primera = esperarTarea(pedirTodo(conexion, "GET", servidor.url(u"a"_qs)));
    const Respondido segunda =
        esperarTarea(pedirTodo(conexion, "GET", servidor.url(u"a"_qs), "Range: bytes=0-0\r\n"));

    EXPECT_EQ(primera.cuerpo, "un");
    EXPECT_EQ(segunda.cabecera.estado, 206);
    EXPECT_EQ(segunda.cabecera.valor("content-range"), "bytes 0-0/2");
    EXPECT_EQ(segunda.cuerpo, "x");
    // The server saw two requests in all: reopening didn't repeat the first one, and the Range
    // header went out on the new connection.
    ASSERT_EQ(servidor.peticiones().size(), 2);
    EXPECT_EQ(servidor.peticiones()[1].cabecera("range"), "bytes=0-0");
}

// The first script promises 10 bytes and closes after 3, which must not pass for a short body; the
// second doesn't begin with an HTTP status line.
TEST(ConexionSonda, UnCuerpoCortadoOUnaRespuestaMalFormadaSonUnError) {
    for (const Guion& guion :
         {Guion().cabecera(200, 10).enviar("abc").cerrar(), Guion().enviar("SSH-2.0\r\n\r\n")}) {
        ServidorGuion servidor;
        servidor.responder(guion);
        ConexionSonda conexion(5s);
        EXPECT_THROW(esperarTarea(pedirTodo(conexion, "GET", servidor.url(u"a"_qs))),
                     ErrorPlataforma);
    }
}

TEST(ConexionSonda, UnServidorCerradoEsUnErrorDeLaPlataforma) {
    ConexionSonda conexion(5s);
    // Caught by hand because the text is checked too, which EXPECT_THROW can't do.
    try {
        esperarTarea(pedirTodo(conexion, "HEAD", QUrl(u"http://127.0.0.1:1/a"_qs)));
        ADD_FAILURE() << "no error";
    } catch (const ErrorPlataforma& error) {
        EXPECT_EQ(error.descripcion(), u"Conexión rechazada"_qs);
    }
}

} // namespace
