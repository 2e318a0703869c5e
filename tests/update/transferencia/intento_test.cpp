#include "base/error.h"
#include "base/hex.h"
#include "base/resumen.h"
#include "support/avisos_qt.h"
#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "support/impresion.h"
#include "support/reloj_prueba.h"
#include "support/servidor_guion.h"
#include "update/transferencia/intento.h"

#include <QFile>
#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

const QByteArray contenido = "0123456789";

QByteArray sha256(const QByteArray& bytes) {
    return Resumen::de(Resumen::Algoritmo::sha256, bytes);
}

/// One Intento against the scripted server, with the part file in a temporary folder.
struct Prueba {
    /// Lays prefijo in the part file (none at all when absent) and makes the transfer.
    explicit Prueba(std::optional<QByteArray> prefijo = std::nullopt, qint64 total = 10,
                    QString nombreParte = QStringLiteral("root.pck.part")) {
        parte = carpeta.ruta(nombreParte);
        Resumen sha(Resumen::Algoritmo::sha256);
        if (prefijo) {
            carpeta.escribir(nombreParte, *prefijo);
            sha.agregar(*prefijo);
        }
        intento = std::make_unique<Intento>(
            parte, std::move(sha), prefijo ? prefijo->size() : 0, total,
            [this](qint64 leido) { progresos.push_back(leido); }, http, reloj);
    }

    /// Starts the transfer; it runs as the event loop runs.
    void empezar(const QUrl& url) { tarea.emplace(correr(url)); }
    bool terminada() const { return listo; }
    /// Starts, runs to the end and answers the error text, or "" on success.
    QString bajar(const QUrl& url) {
        empezar(url);
        EXPECT_TRUE(esperarHasta([this] { return listo; }));
        return error;
    }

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
    std::unique_ptr<Intento> intento;
    std::optional<Intento::Resultado> resultado;
    QString error;
    bool listo = false;

private:
    QCoro::Task<> correr(QUrl url) {
        try {
            resultado = co_await intento->bajar(url);
        } catch (const std::exception& fallo) {
            error = descripcion(fallo);
        }
        listo = true;
    }

    std::optional<QCoro::Task<>> tarea;
};

TEST(Intento, RespuestasDelServidor) {
    const QString cerrada = QStringLiteral("la conexión se cerró antes de terminar");
    const struct {
        const char* nombre;
        std::optional<QByteArray> prefijo;
        Guion guion;
        QString error;
        std::optional<QByteArray> enDisco;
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
         contenido, ""},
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
        ASSERT_EQ(servidor.peticiones().size(), 1);
        EXPECT_EQ(servidor.peticiones()[0].cabecera("range"), caso.range);
        EXPECT_EQ(servidor.peticiones()[0].tiene("range"), !caso.range.isEmpty());
        if (caso.error.isEmpty()) {
            ASSERT_TRUE(prueba.resultado);
            EXPECT_EQ(prueba.resultado->resumen, sha256(*caso.enDisco));
            EXPECT_EQ(prueba.resultado->leido, caso.enDisco->size());
        }
        // Progress after every chunk, growing up to the bytes present.
        EXPECT_TRUE(std::is_sorted(prueba.progresos.begin(), prueba.progresos.end()));
        if (!prueba.progresos.empty() && caso.enDisco) {
            EXPECT_EQ(prueba.progresos.back(), caso.enDisco->size());
        }
    }
}

// A connection that dies in mid-body fails the attempt and keeps what arrived, no byte twice.
// Qt usually reports the platform's error; when it has quietly repeated the request on a new
// connection, it ends the reply without one and the short body tells instead.
TEST(Intento, CortesDeConexionFallanYConservanLoRecibido) {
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
        servidor.responderSiempre(caso.guion);
        Prueba prueba("01");
        const QString error = prueba.bajar(servidor.url());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_NE(error, "Operación cancelada");
        EXPECT_EQ(prueba.enDisco(), "012345");
        EXPECT_EQ(servidor.peticiones()[0].cabecera("range"), "bytes=2-");
    }
}

TEST(Intento, LaRespuestaQueCuentaEsLaDelFinDeLasRedirecciones) {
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

TEST(Intento, ParcialQueNoSePuedeAbrirParaEscribir) {
    ServidorGuion servidor;
    servidor.responder(Guion::completo(200, contenido));
    Prueba prueba(std::nullopt, 10, QStringLiteral("no/existe/root.pck.part"));
    EXPECT_EQ(prueba.bajar(servidor.url()),
              "No se pudo escribir " + prueba.parte +
                  " (No hay ningún fichero o directorio con ese nombre).");
}

// A full disk met by the writing jobs in mid-body ends the attempt with the disk's reason and
// lets the connection go: the announced size is far beyond what the server sends, so only the
// failed write can end it.
TEST(Intento, DiscoLlenoAMitadDeUnCuerpoGrande) {
    ServidorGuion servidor;
    servidor.responder(Guion().cabecera(200, 1LL << 30).enviar(QByteArray(4 << 20, 'g')).retener());
    Prueba prueba(std::nullopt, 1LL << 30);
    // Every write to /dev/full fails with ENOSPC, as on a full disk.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), prueba.parte));

    EXPECT_EQ(prueba.bajar(servidor.url()),
              "No se pudo escribir " + prueba.parte + " (No queda espacio en el dispositivo).");
    servidor.soltar();
    EXPECT_TRUE(servidor.esperarCerradas());
}

TEST(Intento, RespuestaQueNoEsHttpCuentaComoEstadoCero) {
    CarpetaTemporal origen;
    const QString archivo = origen.escribir(QStringLiteral("root.pck"), contenido);
    Prueba prueba;
    EXPECT_EQ(prueba.bajar(QUrl::fromLocalFile(archivo)), "el servidor respondió 0");
}

TEST(Intento, SinCabeceraLaVigiaParaTrasTreintaSegundos) {
    ServidorGuion servidor;
    servidor.responder(Guion().retener().cabecera(200, 10).enviar(contenido));
    Prueba prueba;
    prueba.empezar(servidor.url());
    ASSERT_TRUE(servidor.esperarRetenida());

    prueba.reloj.avanzar(30s);
    procesarPendientes();
    EXPECT_FALSE(prueba.terminada()) << "30 s exactos aún no es una parada";
    prueba.reloj.avanzar(2s);
    ASSERT_TRUE(esperarHasta([&] { return prueba.terminada(); }));
    EXPECT_EQ(prueba.error, "la descarga se quedó parada");

    // What the server sends after the end changes nothing.
    servidor.soltar();
    ASSERT_TRUE(servidor.esperarCerradas());
    prueba.reloj.avanzar(10s);
    EXPECT_TRUE(prueba.progresos.empty());
    EXPECT_EQ(prueba.enDisco(), std::nullopt);
    EXPECT_EQ(prueba.error, "la descarga se quedó parada");
}

TEST(Intento, ParadaAMitadDeCuerpoConservaLoRecibido) {
    ServidorGuion servidor;
    servidor.responder(Guion().cabecera(200, 10).enviar("012").retener().enviar("3456789"));
    Prueba prueba;
    prueba.empezar(servidor.url());
    ASSERT_TRUE(esperarHasta([&] { return !prueba.progresos.empty(); }));
    prueba.reloj.avanzar(20s);
    EXPECT_FALSE(prueba.terminada());
    prueba.reloj.avanzar(12s);
    ASSERT_TRUE(esperarHasta([&] { return prueba.terminada(); }));
    EXPECT_EQ(prueba.error, "la descarga se quedó parada");

    servidor.soltar();
    ASSERT_TRUE(servidor.esperarCerradas());
    EXPECT_EQ(prueba.progresos, std::vector<qint64>{3});
    EXPECT_EQ(prueba.enDisco(), "012");
}

// Bytes past the entry's size never reach the disk, and the transfer ends as soon as the size is
// reached: each script below holds its connection open with more to come, so a transfer that
// waited for the server would never end (and an endless body would fill the disk).
TEST(Intento, UnCuerpoMasLargoQueLaEntradaSeCortaEnSuTamano) {
    const QByteArray sinFin = contenido + QByteArray(1 << 20, 'z');
    const QByteArray cabezaSinLargo = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    const struct {
        const char* nombre;
        std::optional<QByteArray> prefijo;
        Guion guion;
    } casos[] = {
        {"largo anunciado de un terabyte", std::nullopt,
         Guion().cabecera(200, 1LL << 40).enviar(sinFin).retener()},
        {"sin largo", std::nullopt,
         Guion().enviar(cabezaSinLargo + "\r\n").enviar(sinFin).retener()},
        {"por trozos", std::nullopt,
         Guion()
             .enviar(cabezaSinLargo + "Transfer-Encoding: chunked\r\n\r\n")
             .enviar(QByteArray::number(sinFin.size(), 16) + "\r\n" + sinFin + "\r\n")
             .retener()},
        {"al continuar", "0123", Guion().cabecera(206, 1LL << 40).enviar(sinFin.mid(4)).retener()},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        servidor.responder(caso.guion);
        Prueba prueba(caso.prefijo);

        EXPECT_EQ(prueba.bajar(servidor.url()), "");
        EXPECT_EQ(prueba.enDisco(), contenido);
        ASSERT_TRUE(prueba.resultado);
        EXPECT_EQ(prueba.resultado->leido, 10);
        EXPECT_EQ(prueba.resultado->resumen, sha256(contenido));
        EXPECT_EQ(prueba.progresos.back(), 10);
    }
}

// Fewer than 1 KiB within 30 s is a stall, however steadily the bytes drip: a byte every 29 s
// would otherwise keep the transfer alive for hours.
TEST(Intento, GoteoLentoEsUnaParadaYElPlazoTotalTambienCuenta) {
    const QByteArray kib(1024, 'k');
    const QByteArray tres = "abc";
    const QString parada = QStringLiteral("la descarga se quedó parada");
    const struct {
        const char* nombre;
        QByteArray pieza;
        Milisegundos pausa;
        std::optional<Milisegundos> plazoTotal;
        QString error;
    } casos[] = {
        {"1 KiB cada 25 s", kib, 25s, std::nullopt, ""},
        {"3 bytes cada 25 s", tres, 25s, std::nullopt, parada},
        {"3 bytes cada 16 s", tres, 16s, std::nullopt, parada},
        {"1 KiB cada 25 s con un plazo total de 40 s", kib, 25s, 40s,
         ServicioHttp::textoTiempoAgotado()},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        const qint64 total = 3 * caso.pieza.size();
        servidor.responder(Guion()
                               .cabecera(200, total)
                               .enviar(caso.pieza)
                               .retener()
                               .enviar(caso.pieza)
                               .retener()
                               .enviar(caso.pieza));
        Prueba prueba(std::nullopt, total);
        if (caso.plazoTotal)
            prueba.intento->plazoTotal = *caso.plazoTotal;
        prueba.empezar(servidor.url());
        for (qint64 llegados = caso.pieza.size(); llegados < total; llegados += caso.pieza.size()) {
            ASSERT_TRUE(esperarHasta([&] {
                return prueba.terminada() ||
                       (!prueba.progresos.empty() && prueba.progresos.back() == llegados);
            }));
            prueba.reloj.avanzar(caso.pausa);
            servidor.soltar();
        }
        ASSERT_TRUE(esperarHasta([&] { return prueba.terminada(); }));
        EXPECT_EQ(prueba.error, caso.error);
    }
}

// Aborting a reply that Qt had already marked with the answer's error made Qt print "Internal
// problem, this method must only be called once" for every 4xx or 5xx answer.
TEST(Intento, UnaRespuestaDeErrorNoDejaAvisosDeQt) {
    for (const int estado : {404, 416, 500, 503}) {
        SCOPED_TRACE(estado);
        const AvisosQt avisos;
        {
            ServidorGuion servidor;
            servidor.responderSiempre(Guion::completo(estado, QByteArray(2000, 'e')));
            Prueba prueba("0123");
            EXPECT_EQ(prueba.bajar(servidor.url()),
                      QStringLiteral("el servidor respondió %1").arg(estado));
            ServicioHttp http;
            const RespuestaHttp respuesta = esperarTarea(http.traer(
                http.peticion(servidor.url(), 60s, Agente::launcher), {1 << 20, "grande"}));
            EXPECT_EQ(respuesta.estado, estado);
            ASSERT_TRUE(servidor.esperarCerradas());
        }
        EXPECT_EQ(avisos.mensajes(), QStringList());
    }
}

TEST(Intento, LaCabeceraAGotasEsUnaParada) {
    ServidorGuion servidor;
    servidor.responder(Guion()
                           .enviar("HTTP/1.1 200 OK\r\n")
                           .retener()
                           .enviar("Content-Length: 10\r\n")
                           .retener()
                           .enviar("\r\n" + contenido));
    Prueba prueba;
    prueba.empezar(servidor.url());
    for (const Milisegundos avance : {20s, 12s}) {
        ASSERT_TRUE(servidor.esperarRetenida());
        prueba.reloj.avanzar(avance);
        servidor.soltar();
    }
    ASSERT_TRUE(esperarHasta([&] { return prueba.terminada(); }));
    EXPECT_EQ(prueba.error, "la descarga se quedó parada");
    EXPECT_EQ(prueba.enDisco(), std::nullopt);
}

} // namespace
