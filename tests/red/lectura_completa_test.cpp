// One-shot bodies against hostile servers: bodies that never end, in every framing, and drips
// that would keep a fetch alive for hours.

#include "base/error.h"
#include "red/http.h"
#include "red/lectura_completa.h"
#include "support/esperar_tarea.h"
#include "support/impresion.h"
#include "support/reloj_prueba.h"
#include "support/servidor_guion.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// 65536 bytes, the figure that the row exactly at the limit expects.
constexpr qint64 limite = 64 << 10;
const QString demasiadoGrande = QStringLiteral("demasiado grande");

// With no Content-Length, and unless extra names a framing, only closing the connection marks the
// end of the body. Each line in extra must bring its own CRLF, because the one added here closes
// the header.
QByteArray cabezaSinLargo(const QByteArray& extra = {}) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n" + extra + "\r\n";
}

/// bytes in chunks of the chunked framing, without the final empty chunk.
QByteArray porTrozos(const QByteArray& bytes, qsizetype trozo = 4096) {
    QByteArray cuerpo;
    for (qsizetype i = 0; i < bytes.size(); i += trozo) {
        const QByteArray pieza = bytes.mid(i, trozo);
        // Each chunk is its size in hexadecimal, CRLF, the bytes and CRLF: a full piece of 4096
        // bytes starts with 1000. The last piece may be shorter.
        cuerpo += QByteArray::number(pieza.size(), 16) + "\r\n" + pieza + "\r\n";
    }
    return cuerpo;
}

/// The body, or the error's description prefixed by "error: ".
QString traer(ServidorGuion& servidor) {
    ServicioHttp http;
    try {
        const RespuestaHttp respuesta = esperarTarea(http.traer(
            http.peticion(servidor.url("doc"), 60s, Agente::launcher), {limite, demasiadoGrande}));
        return QStringLiteral("%1 bytes").arg(respuesta.cuerpo.size());
    } catch (const std::exception& error) {
        return "error: " + descripcion(error);
    }
}

// Every script that passes the cap ends held open, never finishing its body: a fetch that
// waited for the end would hang there, and then fail with a time-out rather than the cap.
TEST(LecturaCompleta, UnCuerpoQuePasaElLimiteSeCortaEnCuantoLoPasa) {
    const QByteArray mucho(4 * limite, 'x');
    // 16 MiB of one letter. Deflate shrinks at most about 1032 to 1, so the stream takes some 16
    // KiB: below the limit once, above it when sent five times, and far above it if it were
    // decoded.
    const QByteArray zlib = qCompress(QByteArray(256 * limite, 'a')).mid(4); // raw zlib stream
    ASSERT_LT(zlib.size(), limite);
    const QString grande = "error: " + demasiadoGrande;
    const struct {
        const char* nombre;
        Guion guion;
        QString resultado;
    } casos[] = {
        {"largo anunciado de un terabyte", Guion().cabecera(200, 1LL << 40).enviar(mucho).retener(),
         grande},
        {"largo anunciado un byte más", Guion::completo(200, QByteArray(limite + 1, 'x')), grande},
        {"justo en el límite", Guion::completo(200, QByteArray(limite, 'x')), "65536 bytes"},
        {"sin largo y sin fin", Guion().enviar(cabezaSinLargo()).enviar(mucho).retener(), grande},
        {"sin largo, un byte más y cierre",
         Guion().enviar(cabezaSinLargo()).enviar(QByteArray(limite + 1, 'x')).cerrar(), grande},
        {"por trozos sin fin",
         Guion()
             .enviar(cabezaSinLargo("Transfer-Encoding: chunked\r\n"))
             .enviar(porTrozos(mucho))
             .retener(),
         grande},
        // Nothing is decoded, so what counts is what the server sends.
        {"comprimido que se expandiría más allá",
         Guion::completo(200, zlib, {{"Content-Encoding", "deflate"}}),
         QStringLiteral("%1 bytes").arg(zlib.size())},
        {"comprimido por trozos sin fin",
         Guion()
             .enviar(cabezaSinLargo("Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n"))
             .enviar(porTrozos(zlib + zlib + zlib + zlib + zlib))
             .retener(),
         grande},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        servidor.responder(caso.guion);
        // The cap itself is allowed: 65536 bytes are returned, and 65537 are an error whether the
        // length was announced or not.
        EXPECT_EQ(traer(servidor), caso.resultado);
    }
}

/// A step of a drip: once the body holds cuerpo bytes, the clock moves by avance and the
/// server goes on with its script.
struct Paso {
    // The total read so far, not the size of the latest piece: 100, then 200.
    qsizetype cuerpo;
    Milisegundos avance;
};

// Drives the reader with a hand-moved clock to find where slow becomes stopped. In the dripping
// body, 100 bytes are there at first and 200 after 20 s; 12 s more make 32 s with too little data,
// which is a stop. One KiB every 20 s is enough to go on, and a silence of exactly 30 s is still
// allowed.
TEST(LecturaCompleta, PocoDatoDuranteDemasiadoTiempoEsUnaParada) {
    const QByteArray kib(1024, 'k');
    const QByteArray cien(100, 'c');
    using Fin = LecturaCompleta::Fin;
    const struct {
        const char* nombre;
        Guion guion;
        std::vector<Paso> pasos;
        Fin fin;
        qsizetype cuerpo;
    } casos[] = {
        {"nada en absoluto", Guion().retener(), {{0, 32s}}, Fin::parada, 0},
        {"la cabecera a gotas",
         Guion()
             .enviar("HTTP/1.1 200 OK\r\n")
             .retener()
             .enviar("Content-Length: 3\r\n")
             .retener()
             .enviar("\r\nabc"),
         {{0, 20s}, {0, 12s}},
         Fin::parada,
         0},
        {"el cuerpo a gotas",
         Guion().cabecera(200, 300).enviar(cien).retener().enviar(cien).retener().enviar(cien),
         {{100, 20s}, {200, 12s}},
         Fin::parada,
         200},
        {"un KiB cada 20 s no es una parada",
         Guion().cabecera(200, 3072).enviar(kib).retener().enviar(kib).retener().enviar(kib),
         {{1024, 20s}, {2048, 20s}},
         Fin::completa,
         3072},
        {"30 s exactos aún no",
         Guion().cabecera(200, 200).enviar(cien).retener().enviar(cien),
         {{100, 30s}},
         Fin::completa,
         200},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        servidor.responder(caso.guion);
        // The service and the reader share this clock, so half a minute passes without waiting for
        // it.
        RelojPrueba reloj;
        ServicioHttp http(reloj);
        const LecturaCompleta lectura(
            http.abrir(http.peticion(servidor.url(), 60s, Agente::launcher)), limite, reloj);
        for (const Paso& paso : caso.pasos) {
            // The order matters: the server must be holding and its bytes already read before the
            // clock moves, or they would count as arriving after the pause. Only then is the
            // server released to send the next piece.
            ASSERT_TRUE(servidor.esperarRetenida());
            ASSERT_TRUE(esperarHasta([&] { return lectura.cuerpo().size() >= paso.cuerpo; }));
            reloj.avanzar(paso.avance);
            servidor.soltar();
        }
        ASSERT_TRUE(esperarHasta([&] { return lectura.fin() != Fin::enCurso; }));
        EXPECT_EQ(lectura.fin(), caso.fin);
        // A stop keeps what had been read: the third piece of the dripping body, released after
        // the clock has moved, is not added to the 200 bytes.
        EXPECT_EQ(lectura.cuerpo().size(), caso.cuerpo);
    }
}

// The result has three states: no value while the fetch runs, an empty string on success, and the
// description on failure. The url is taken by value because the coroutine outlives the caller's
// temporary; http and error are references and must outlive the task.
QCoro::Task<> traerHasta(ServicioHttp& http, QUrl url, std::optional<QString>& error) {
    try {
        co_await http.traer(http.peticion(url, 60s, Agente::launcher), {limite, demasiadoGrande});
        error = QString();
    } catch (const std::exception& fallo) {
        error = descripcion(fallo);
    }
}

TEST(LecturaCompleta, UnaParadaSeLeeComoElPlazoAgotado) {
    ServidorGuion servidor;
    // Ten bytes are announced and two sent, so the fetch can neither complete nor pass the cap.
    servidor.responder(Guion().cabecera(200, 10).enviar("01").retener());
    RelojPrueba reloj;
    ServicioHttp http(reloj);
    std::optional<QString> error;
    // A QCoro task starts running when it is called, so the request is under way before the test
    // first waits on the server.
    QCoro::Task<> tarea = traerHasta(http, servidor.url(), error);
    ASSERT_TRUE(servidor.esperarRetenida());
    // 32 s is past the 30 s allowed for a silence but well under the request's own limit of 60 s,
    // so the stop is what ends the fetch.
    reloj.avanzar(32s);
    ASSERT_TRUE(esperarHasta([&] { return error.has_value(); }));
    EXPECT_EQ(*error, ServicioHttp::textoTiempoAgotado());
}

} // namespace
