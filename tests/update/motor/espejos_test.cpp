/*
 * Checks which source serves each download attempt when two mirrors stand in front of the patch
 * server. Entorno configures the three addresses and turns the engine's log messages into a string
 * of letters, one per attempt. The tests script each source, run a single download or a whole
 * update, and compare that string with the requests and byte ranges the servers received. Waits
 * between attempts run on the test clock, so they are compared exactly. The scripted servers are
 * declared before Entorno and so outlive it.
 */
#include "base/error.h"
#include "support/entorno_motor.h"
#include "support/entrada.h"
#include "support/esperar_tarea.h"
#include "support/impresion.h"
#include "support/puerto_cerrado.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// Larger than a file fetched whole after a cut: an attempt goes on where the last one stopped.
const QByteArray contenido =
    QByteArray("bytes del archivo que sirven los espejos y el servidor").repeated(1'300);
const QString ruta = QStringLiteral("pack/root.pck");

// One entry per request, the path and its Range header separated by a space. A request without a
// range therefore ends in a space, as in "/pack/root.pck ".
QList<QByteArray> rangos(const ServidorGuion& servidor) {
    QList<QByteArray> lista;
    for (const PeticionRecibida& peticion : servidor.peticiones())
        lista.append(peticion.ruta + ' ' + peticion.cabecera("range"));
    return lista;
}

/// The engine with two mirrors and the patch server, recording the source of every attempt as
/// the support log names it.
struct Entorno : EntornoMotor {
    Entorno(const QUrl& espejoA, const QUrl& espejoB, const QUrl& servidor) {
        apuntarA(servidor);
        estado.config.espejos = {espejoA.toString(), espejoB.toString()};
        nombres = {
            {espejoA.toString(), 'A'}, {espejoB.toString(), 'B'}, {servidor.toString(), 'S'}};
        QObject::connect(&motor, &MotorActualizacion::suceso, [this](const QString& texto) {
            // The source is whatever follows " desde ", seven characters long. It has to equal a
            // configured address exactly; messages without the word, or with another ending, add
            // no letter.
            const qsizetype desde = texto.indexOf(QStringLiteral(" desde "));
            if (desde < 0)
                return;
            const QString fuente = texto.sliced(desde + 7);
            for (const auto& [base, letra] : nombres)
                if (base == fuente)
                    fuentes += letra;
        });
    }

    // Single downloads go to this folder, apart from the installation that a whole update writes
    // to.
    QString destino() const { return carpeta.ruta(ruta); }

    CarpetaTemporal carpeta;
    std::vector<std::pair<QString, char>> nombres;
    /// The source of each attempt in order: A and B the mirrors, S the patch server.
    std::string fuentes;
};

enum class Falla { rechaza, noEncontrado, bytesEquivocados, seQueda, sinRangos };

TEST(Espejos, UnEspejoQueFallaCedeElIntentoSiguienteAlOtro) {
    const struct {
        const char* nombre;
        Falla falla;
        /// What the part file holds before the download (noted for this version).
        QByteArray parcial;
        // Empty when the connection is refused, since the first mirror's address is then a closed
        // port and its scripted server sees nothing.
        QList<QByteArray> pedidoA;
        /// The second mirror goes on from where the part file stands after A's attempt.
        QByteArray rangoB;
    } casos[] = {
        {"rechaza la conexión", Falla::rechaza, {}, {}, {}},
        {"responde 404", Falla::noEncontrado, {}, {"/pack/root.pck "}, {}},
        {"sirve otros bytes: desde cero en el otro",
         Falla::bytesEquivocados,
         {},
         {"/pack/root.pck "},
         {}},
        {"se queda parado: el otro sigue donde iba",
         Falla::seQueda,
         {},
         {"/pack/root.pck "},
         "bytes=9-"},
        {"no admite rangos al continuar: desde cero en el otro",
         Falla::sinRangos,
         contenido.left(7),
         {"/pack/root.pck bytes=7-"},
         {}},
        {"un parcial de antes sigue en el otro tras un 404",
         Falla::noEncontrado,
         contenido.left(7),
         {"/pack/root.pck bytes=7-"},
         "bytes=7-"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const PuertoCerrado cerrado;
        ServidorGuion espejoA;
        ServidorGuion espejoB;
        ServidorGuion servidor;
        switch (caso.falla) {
        case Falla::rechaza:
            break;
        case Falla::noEncontrado:
            espejoA.responder(Guion::completo(404, "no está"));
            break;
        case Falla::bytesEquivocados:
            // The size is right and only the content differs, so the length alone cannot give it
            // away.
            espejoA.responder(Guion::completo(200, QByteArray(contenido.size(), 'x')));
            break;
        case Falla::seQueda:
            espejoA.responder(
                Guion().cabecera(200, contenido.size()).enviar(contenido.left(9)).retener());
            break;
        case Falla::sinRangos:
            // Answers a range request with 200 and the whole file, as a server that ignores ranges
            // does.
            espejoA.responder(Guion::completo(200, contenido));
            break;
        }
        // Takes the offset out of the expected header: "bytes=9-" loses its first six characters
        // and its last one, leaving 9. No expected range means the whole file with 200 instead of
        // the rest with 206.
        const qsizetype desde = caso.rangoB.isEmpty() ? 0 : caso.rangoB.mid(6).chopped(1).toInt();
        espejoB.responder(Guion::completo(desde > 0 ? 206 : 200, contenido.mid(desde)));

        Entorno entorno(caso.falla == Falla::rechaza ? cerrado.url() : espejoA.url(), espejoB.url(),
                        servidor.url());
        // The part file is paired with the hash of the version it belongs to; the cases that
        // continue from byte 7 start from both files.
        if (!caso.parcial.isEmpty()) {
            entorno.carpeta.escribir(ruta + QStringLiteral(".part"), caso.parcial);
            entorno.carpeta.escribir(ruta + QStringLiteral(".part.sha256"),
                                     sha256(contenido).toUtf8());
        }

        auto tarea = entorno.motor.descargas().bajar(entradaDe(contenido), entorno.destino());
        if (caso.falla == Falla::seQueda) {
            ASSERT_TRUE(espejoA.esperarRetenida());
            // The clock moves only once the launcher holds the nine bytes: on a busy machine
            // they may still be on their way when the server has sent them.
            const QString parte = entorno.destino() + QStringLiteral(".part");
            ASSERT_TRUE(esperarHasta([&] { return QFileInfo(parte).size() == 9; }));
            // Moves the test clock far enough for the stalled attempt to be given up, without
            // waiting in real time.
            entorno.reloj.avanzar(32s);
        }
        esperarTarea(std::move(tarea));
        // Lets go of the answer still held in the stalled case, once the download has ended
        // through the other mirror.
        espejoA.soltar();

        EXPECT_EQ(entorno.carpeta.leer(ruta), contenido);
        EXPECT_FALSE(QFileInfo::exists(entorno.destino() + QStringLiteral(".part")));
        EXPECT_EQ(entorno.fuentes, "AB");
        EXPECT_EQ(rangos(espejoA), caso.pedidoA);
        EXPECT_EQ(rangos(espejoB), QList<QByteArray>{"/pack/root.pck " + caso.rangoB});
        EXPECT_TRUE(servidor.peticiones().isEmpty()) << "the mirrors come first";
        // Two waits of one second each: a single two-second countdown, between the attempt on A
        // and the one on B.
        EXPECT_EQ(entorno.reloj.esperas(), std::vector<Milisegundos>(2, 1s))
            << "the countdown between attempts stays as it was";
    }
}

TEST(Espejos, TrasElServidorVuelveAlPrimerEspejo) {
    ServidorGuion espejoA;
    ServidorGuion espejoB;
    ServidorGuion servidor;
    // The first mirror's answers are used in order: 503 on the first attempt, then the bytes from
    // 20 on when the rotation returns to it. The server closes after 20 bytes of a longer
    // announced file, which leaves the part file to continue.
    espejoA.responder(Guion::completo(503, "ocupado"));
    espejoA.responder(Guion::completo(206, contenido.mid(20)));
    espejoB.responder(Guion::completo(404, "no está"));
    servidor.responder(Guion().cabecera(200, contenido.size()).enviar(contenido.left(20)).cerrar());
    Entorno entorno(espejoA.url(), espejoB.url(), servidor.url());

    esperarTarea(entorno.motor.descargas().bajar(entradaDe(contenido), entorno.destino()));

    EXPECT_EQ(entorno.carpeta.leer(ruta), contenido);
    EXPECT_EQ(entorno.fuentes, "ABSA");
    EXPECT_EQ(rangos(espejoA), (QList<QByteArray>{"/pack/root.pck ", "/pack/root.pck bytes=20-"}))
        << "the part file begun on the server is continued on a mirror";
}

TEST(Espejos, SinNingunaFuenteBuenaLosOchoIntentosRotanYElMensajeEsElDeSiempre) {
    const PuertoCerrado cerrado;
    ServidorGuion espejoB;
    ServidorGuion servidor;
    espejoB.responderSiempre(Guion::completo(404, "no está"));
    servidor.responderSiempre(Guion::completo(404, "no está"));
    Entorno entorno(cerrado.url(), espejoB.url(), servidor.url());

    try {
        // The download's error is thrown again here, so the next line is reached only if it
        // wrongly succeeds.
        esperarTarea(entorno.motor.descargas().bajar(entradaDe(contenido), entorno.destino()));
        ADD_FAILURE() << "the download should fail";
    } catch (const ErrorLauncher& error) {
        EXPECT_EQ(error.mensaje(), "No se pudo descargar pack/root.pck (el servidor respondió "
                                   "404). Revisa tu conexión y pulsa Reintentar: seguirá donde "
                                   "iba.");
    }
    // Eight attempts over three sources give two full rounds and then A and B. The last one falls
    // on B, which answers 404, the status quoted in the message.
    EXPECT_EQ(entorno.fuentes, "ABSABSAB");
    // The seven pauses between the eight attempts add up to 90 seconds, counted one by one.
    EXPECT_EQ(entorno.reloj.esperas(), std::vector<Milisegundos>(90, 1s));
}

TEST(Espejos, ElManifiestoSoloVieneDelServidorYUnEspejoCaidoSeSaltaParaLosDemasArchivos) {
    const PuertoCerrado cerrado;
    ServidorGuion espejoB;
    ServidorGuion servidor;
    const QByteArray otro = "segundo archivo";
    servidor.responder(Guion::completo(
        200, "#version\t3.0\n" + sha256(contenido).toUtf8() + '\t' +
                 QByteArray::number(contenido.size()) + "\t\tpack/root.pck\n" +
                 sha256(otro).toUtf8() + '\t' + QByteArray::number(otro.size()) + "\t\tb.bin\n"));
    // Both answers are queued without a path, so they match only if the files are requested in
    // manifest order.
    espejoB.responder(Guion::completo(200, contenido));
    espejoB.responder(Guion::completo(200, otro));
    Entorno entorno(cerrado.url(), espejoB.url(), servidor.url());

    entorno.actualizar();

    EXPECT_EQ(entorno.estado.estado, "¡Listo para jugar!") << entorno.estado.detalle.toStdString();
    EXPECT_EQ(entorno.instalado(ruta), contenido);
    EXPECT_EQ(entorno.instalado(QStringLiteral("b.bin")), otro);
    // The server is asked for the manifest alone, and neither mirror is asked for it: B's requests
    // below are just the two files.
    EXPECT_EQ(rangos(servidor), QList<QByteArray>{"/manifest_mac.txt "});
    EXPECT_EQ(rangos(espejoB), (QList<QByteArray>{"/pack/root.pck ", "/b.bin "}));
    EXPECT_EQ(entorno.fuentes, "ABB") << "the second file starts where the first succeeded";
}

} // namespace
