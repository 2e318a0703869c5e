/*
 * Runs FaseDescarga::bajar on one entry at a time and checks what it leaves behind: the text of
 * the failure, the files on disk, the requests the server saw and the pauses asked of the clock. A
 * test scripts its server, builds an Entorno on that address, lays any earlier part file and then
 * calls bajar, since both the script and the disk must be ready before the first attempt. The test
 * clock records its waits, so long countdowns are compared as lists. Local failures are provoked
 * with real files, links and limits, and the last test cuts and resumes a transfer against nginx.
 */
#include "base/error.h"
#include "base/hex.h"
#include "red/http.h"
#include "support/carpeta_temporal.h"
#include "support/entrada.h"
#include "support/esperar_tarea.h"
#include "support/impresion.h"
#include "support/nginx.h"
#include "support/puerto_cerrado.h"
#include "support/reloj_prueba.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"
#include "update/descarga/fase_descarga.h"
#include "update/transferencia/archivo_parte.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Plain ASCII, 31 bytes, so left() and mid() cut it at byte positions that match the offsets in
// the Range headers.
const QByteArray contenido = "contenido del archivo de prueba";

int modo(const QString& archivo) {
    // Zeroed first, so a failed stat gives mode 0, which matches neither 0755 nor 0640 in the test
    // that uses it.
    struct stat datos {};
    ::stat(QFile::encodeName(archivo).constData(), &datos);
    // Keeps the permission bits along with setuid, setgid and sticky, and drops the file type, so
    // the result compares directly with an octal mode.
    return int(datos.st_mode & 07777);
}

/// The engine with a destination folder, recording every detail text it shows.
struct Entorno {
    // The callback captures this and writes to the members, so an Entorno has to stay where it was
    // built: copying or moving it would leave the callback on the old object.
    explicit Entorno(const QUrl& base) {
        estado.config.baseUrl = base.toString();
        QObject::connect(&estado, &EstadoLauncher::cambiado, [this](Cambio cambio) {
            // A download may ask for a redraw of the update line and nothing else; any other kind
            // of change fails whichever test is running.
            EXPECT_EQ(cambio, Cambio::lineaActualizacion);
            detalles.push_back(estado.detalle);
        });
    }

    QString destino(const QString& ruta = QStringLiteral("pack/root.pck")) const {
        return carpeta.ruta(ruta);
    }
    // The part file sits beside its destination with ".part" added, so "pack/root.pck" grows in
    // "pack/root.pck.part" within the same folder.
    QString parte(const QString& ruta = QStringLiteral("pack/root.pck")) const {
        return destino(ruta) + QStringLiteral(".part");
    }
    /// Lays a part file started for the version with that hash (no note when hash is empty).
    void parcial(const QByteArray& bytes, const QString& hash,
                 const QString& ruta = QStringLiteral("pack/root.pck")) {
        carpeta.escribir(ruta + QStringLiteral(".part"), bytes);
        if (!hash.isEmpty())
            carpeta.escribir(ruta + QStringLiteral(".part.sha256"), hash.toUtf8());
    }
    /// "" on success, else the description of the failure.
    QString bajar(const Entrada& entrada) {
        // Failures come out of the awaited task as exceptions; turning them into their description
        // lets a test compare success and failure with a single string.
        try {
            esperarTarea(fase.bajar(entrada, destino(entrada.ruta)));
            return {};
        } catch (const std::exception& error) {
            return descripcion(error);
        }
    }
    // Picks the countdown texts out of the recorded details, in the order shown, so that progress
    // lines in between do not disturb the comparison.
    std::vector<QString> cuentasAtras() const {
        std::vector<QString> textos;
        for (const QString& detalle : detalles)
            if (detalle.contains(QStringLiteral("conexión cortada")))
                textos.push_back(detalle);
        return textos;
    }

    // The phase marks the data folder as holding part files: a temporary one, not the root.
    SoporteTemporal soporte;
    CarpetaTemporal carpeta;
    EstadoLauncher estado{Config{}};
    RelojPrueba reloj;
    ServicioHttp http;
    ComprobacionIntegridad integridad{estado, [](const Entrada&) { return QString(); }};
    // Built from the members above it, which are initialised in order of declaration, so it has to
    // stay below them.
    FaseDescarga fase{estado, reloj, http, integridad,
                      [this](const QString& ruta) { return carpeta.ruta(ruta); }};
    std::vector<QString> detalles;
};

TEST(Bajar, DesdeCeroDejaElArchivoVerificadoEnSuSitio) {
    ServidorGuion servidor;
    servidor.responder(Guion::completo(200, contenido));
    Entorno entorno(servidor.url());
    // An older file already sits at the destination, so the test covers replacing it and not just
    // creating it.
    entorno.carpeta.escribir(QStringLiteral("pack/root.pck"), "versión anterior");

    EXPECT_EQ(entorno.bajar(entradaDe(contenido)), "");
    EXPECT_EQ(entorno.carpeta.leer(QStringLiteral("pack/root.pck")), contenido);
    EXPECT_FALSE(QFileInfo::exists(entorno.parte()));
    // Stops the test here if the count is wrong, because the next lines index the first request.
    ASSERT_EQ(servidor.peticiones().size(), 1);
    EXPECT_EQ(servidor.peticiones()[0].ruta, "/pack/root.pck");
    EXPECT_FALSE(servidor.peticiones()[0].tiene("range"));
    EXPECT_TRUE(entorno.reloj.esperas().empty());
}

TEST(Bajar, EstadosDelArchivoParcial) {
    // Two bytes longer than the entry, whereas equivocado has the right length and the wrong
    // bytes: one is told apart by its size, the other needs its note or its hash.
    const QByteArray largo = contenido + "++";
    const QByteArray equivocado = QByteArray(contenido.size(), 'x');
    const QString estaVersion = sha256(contenido);
    const QString otraVersion = sha256("otra versión");
    // Size and note decide together. An incomplete part resumes if its note matches, so 7 bytes
    // give "bytes=7-"; with another hash or no note it starts again. A part of full length without
    // a note is accepted once its content matches, with no request. One whose note names another
    // version is dropped at no cost, but one whose note matches and whose bytes do not counts as a
    // failed attempt and brings a countdown.
    const struct {
        const char* nombre;
        QByteArray parcial;
        QString version;
        std::vector<Guion> guiones;
        // The Range header of each expected request, with "" for a request without one; the length
        // of the list is also the number of requests expected.
        std::vector<QByteArray> ranges;
        // A first retry waits two seconds in steps of one, hence {1s, 1s} where one attempt fails
        // and nothing where the first attempt is enough.
        std::vector<Milisegundos> esperas;
    } casos[] = {
        {"sigue donde iba",
         contenido.left(7),
         estaVersion,
         {Guion::completo(206, contenido.mid(7))},
         {"bytes=7-"},
         {}},
        {"de otra versión: desde cero",
         contenido.left(7),
         otraVersion,
         {Guion::completo(200, contenido)},
         {""},
         {}},
        {"sin saber de qué versión es: desde cero",
         contenido.left(7),
         {},
         {Guion::completo(200, contenido)},
         {""},
         {}},
        {"completo y correcto: sin petición", contenido, {}, {}, {}, {}},
        {"completo de otra versión: desde cero sin leerlo",
         equivocado,
         otraVersion,
         {Guion::completo(200, contenido)},
         {""},
         {}},
        {"más largo que la entrada: desde cero",
         largo,
         estaVersion,
         {Guion::completo(200, contenido)},
         {""},
         {}},
        {"completo pero dañado: se borra y se baja de nuevo",
         equivocado,
         estaVersion,
         {Guion::completo(200, contenido)},
         {""},
         {1s, 1s}},
        {"el servidor no continúa: desde cero en el segundo intento",
         contenido.left(5),
         estaVersion,
         {Guion::completo(200, contenido), Guion::completo(200, contenido)},
         {"bytes=5-", ""},
         {1s, 1s}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        for (const Guion& guion : caso.guiones)
            servidor.responder(guion);
        Entorno entorno(servidor.url());
        entorno.parcial(caso.parcial, caso.version);

        EXPECT_EQ(entorno.bajar(entradaDe(contenido)), "");
        EXPECT_EQ(entorno.carpeta.leer(QStringLiteral("pack/root.pck")), contenido);
        EXPECT_FALSE(QFileInfo::exists(entorno.parte()));
        // The note must go together with the part file: left behind, it would vouch for the bytes
        // of some later part file.
        EXPECT_FALSE(QFileInfo::exists(entorno.parte() + QStringLiteral(".sha256")));
        EXPECT_EQ(entorno.reloj.esperas(), caso.esperas);
        // The loop below indexes the requests by position, so a wrong count has to end the test
        // before it.
        ASSERT_EQ(servidor.peticiones().size(), qsizetype(caso.ranges.size()));
        for (std::size_t i = 0; i < caso.ranges.size(); ++i)
            EXPECT_EQ(servidor.peticiones()[qsizetype(i)].cabecera("range"), caso.ranges[i]);
    }
}

// A file cut after its first bytes goes on from them, unless it is small enough to come whole.
TEST(Bajar, UnParcialNuevoRecuerdaSuVersionParaLaSiguienteVez) {
    // The large file exceeds bytesSinVersion by the 31 bytes of contenido, and the small one is
    // just those 31 bytes. Both are cut after 9 bytes; the large one then asks for "bytes=9-" and
    // the small one asks for everything again.
    const struct {
        const char* nombre;
        QByteArray archivo;
        // Range expected on the second request; empty means none, and it also selects a full 200
        // answer instead of a 206 with the rest.
        QByteArray rango;
    } casos[] = {
        {"grande: sigue donde iba", contenido + QByteArray(bytesSinVersion, 'g'), "bytes=9-"},
        {"pequeño: otra vez entero", contenido, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        // Announces the whole size, sends 9 bytes and closes, so the attempt ends short with those
        // 9 bytes received.
        servidor.responder(
            Guion().cabecera(200, caso.archivo.size()).enviar(caso.archivo.left(9)).cerrar());
        servidor.responder(caso.rango.isEmpty() ? Guion::completo(200, caso.archivo)
                                                : Guion::completo(206, caso.archivo.mid(9)));
        Entorno entorno(servidor.url());
        // The part file left from another version makes the first request start at zero. Resuming
        // at 9 afterwards works only if its note has been replaced by one for the new version.
        entorno.parcial("bytes de otra versión", sha256("otra versión"));

        EXPECT_EQ(entorno.bajar(entradaDe(caso.archivo)), "");
        ASSERT_EQ(servidor.peticiones().size(), 2);
        EXPECT_FALSE(servidor.peticiones()[0].tiene("range"));
        EXPECT_EQ(servidor.peticiones()[1].cabecera("range"), caso.rango);
        EXPECT_EQ(entorno.carpeta.leer(QStringLiteral("pack/root.pck")), caso.archivo);
    }
}

TEST(Bajar, DescargaDanadaBorraElParcialYCuentaDosSegundos) {
    ServidorGuion servidor;
    // The right length with the wrong bytes: the transfer itself succeeds and the failure shows
    // when the content is verified.
    servidor.responder(Guion::completo(200, QByteArray(contenido.size(), 'x')));
    servidor.responder(Guion::completo(200, contenido));
    Entorno entorno(servidor.url());

    EXPECT_EQ(entorno.bajar(entradaDe(contenido)), "");
    // One text for each second left, both with the same retry number: the count of retries moves
    // with the attempts and not with the seconds.
    EXPECT_EQ(entorno.cuentasAtras(),
              (std::vector<QString>{"pack/root.pck  ·  conexión cortada, reintento 1/7 en 2 s",
                                    "pack/root.pck  ·  conexión cortada, reintento 1/7 en 1 s"}));
    EXPECT_EQ(servidor.peticiones().size(), 2);
    // The damaged bytes were thrown away, so there is nothing to continue from. Had they stayed,
    // the second request would carry a Range header past the end of the file.
    EXPECT_FALSE(servidor.peticiones()[1].tiene("range"));
}

TEST(Bajar, OchoIntentosConCuentaAtrasYMensajeFinal) {
    const PuertoCerrado cerrado;
    Entorno entorno(cerrado.url());
    // Three valid bytes with a matching note, which eight refused connections must leave
    // untouched, since the final message promises to go on from there.
    entorno.parcial(contenido.left(3), sha256(contenido));

    EXPECT_EQ(entorno.bajar(entradaDe(contenido)),
              "No se pudo descargar pack/root.pck (Conexión rechazada). Revisa tu conexión y "
              "pulsa Reintentar: seguirá donde iba.");

    // The first attempt is followed by seven retries, and the wait before each doubles up to a
    // ceiling of 20 seconds: 2, 4, 8, 16, 20, 20, 20. That adds up to 90, the number of one-second
    // waits expected from the clock below.
    std::vector<QString> esperado;
    for (int intento = 1; intento <= 7; ++intento)
        for (int s = std::min(1 << intento, 20); s >= 1; --s)
            esperado.push_back(
                QStringLiteral("pack/root.pck  ·  conexión cortada, reintento %1/7 en %2 s")
                    .arg(intento)
                    .arg(s));
    EXPECT_EQ(entorno.cuentasAtras(), esperado);
    EXPECT_EQ(entorno.reloj.esperas(), std::vector<Milisegundos>(90, 1s));
    EXPECT_EQ(entorno.carpeta.leer(QStringLiteral("pack/root.pck.part")), contenido.left(3))
        << "the part file stays for the next run";
}

TEST(Bajar, RutaRemotaCodificadaPorPiezas) {
    // Each piece between slashes is encoded on its own and empty pieces are dropped, so
    // "/datos//x.pck/" is asked for as "/datos/x.pck". A "?" or "#" in a name has to be encoded,
    // or the rest would be taken as a query or a fragment; "%" becomes "%25" so the server decodes
    // it back to itself.
    const struct {
        QString remota;
        QByteArray pedida;
    } casos[] = {
        {"a b/c.pck", "/a%20b/c.pck"},
        {"/datos//x.pck/", "/datos/x.pck"},
        {"ñ/100%.pck", "/%C3%B1/100%25.pck"},
        {"k!$&'()*+,=:@-._~/y?#z", "/k!$&'()*+,=:@-._~/y%3F%23z"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.remota.toStdString());
        ServidorGuion servidor;
        servidor.responder(Guion::completo(200, contenido));
        // The base address has a folder of its own, which must survive: a remote path that begins
        // with a slash is still placed under "/base" and does not restart at the server's root.
        Entorno entorno(servidor.url("base/"));
        EXPECT_EQ(entorno.bajar(entradaDe(contenido, QStringLiteral("x.pck"), caso.remota)), "");
        ASSERT_EQ(servidor.peticiones().size(), 1);
        EXPECT_EQ(servidor.peticiones()[0].ruta, "/base" + caso.pedida);
    }
}

TEST(Bajar, UrlNoValidaSinReintento) {
    Entorno entorno{QUrl{}};
    // The bracket of the IPv6 address is not closed. The text goes straight into the configuration
    // because the constructor takes a QUrl, which would have to parse it first.
    entorno.estado.config.baseUrl = QStringLiteral("http://[::1/");
    EXPECT_EQ(entorno.bajar(entradaDe(contenido)), "URL no válida");
    EXPECT_TRUE(entorno.reloj.esperas().empty());
}

// The disk, not the network: the first attempt ends the download, naming the file and the
// system's reason in Spanish, without a countdown and without blaming the connection.
TEST(Bajar, FallosLocalesParanAlPrimerIntentoSinCuentaAtras) {
    // 300 letters plus the extension exceed the 255 bytes that common file systems allow in one
    // name, so the part file cannot be created.
    const QString largo = QStringLiteral("pack/") + QString(300, u'n') + QStringLiteral(".pck");
    const struct {
        const char* nombre;
        QString ruta;
        // Runs once the temporary folder exists and before the download, to put the obstacle on
        // the disk.
        std::function<void(Entorno&)> preparar;
        /// The failing file relative to the folder, the action and the reason.
        QString archivo;
        // The expected message is built as action, full path and reason: "No se pudo escribir
        // <folder>/pack/root.pck.part (Es un directorio)."
        QString accion;
        QString razon;
        /// Requests the server sees before the failure.
        qsizetype peticiones;
    } casos[] = {
        {"una parte de la ruta es un archivo", QStringLiteral("pack/root.pck"),
         [](Entorno& e) { e.carpeta.escribir(QStringLiteral("pack"), "un archivo"); },
         QStringLiteral("pack"), QStringLiteral("No se pudo crear la carpeta"),
         QStringLiteral("No es un directorio"), 0},
        {"una carpeta donde va el archivo, con el parcial completo",
         QStringLiteral("pack/root.pck"),
         [](Entorno& e) {
             // A complete, valid part file needs no request, which leaves the final move as the
             // step that fails.
             e.parcial(contenido, sha256(contenido));
             // Writing a file inside "pack/root.pck" makes that path a folder with something in
             // it, and a file cannot be renamed over a folder.
             e.carpeta.escribir(QStringLiteral("pack/root.pck/dentro"), "x");
         },
         QStringLiteral("pack/root.pck"), QStringLiteral("No se pudo reemplazar"),
         QStringLiteral("Es un directorio"), 0},
        {"el parcial es una carpeta", QStringLiteral("pack/root.pck"),
         [](Entorno& e) { e.carpeta.escribir(QStringLiteral("pack/root.pck.part/x"), "x"); },
         QStringLiteral("pack/root.pck.part"), QStringLiteral("No se pudo escribir"),
         QStringLiteral("Es un directorio"), 0},
        {"disco lleno", QStringLiteral("pack/root.pck"),
         [](Entorno& e) {
             // Every write to /dev/full fails with ENOSPC, as on a full disk.
             QDir().mkpath(e.carpeta.ruta(QStringLiteral("pack")));
             // The part file opens through the link without trouble, so the request does go out
             // and the failure comes with the first bytes written; that is why this case expects
             // one request and the others none.
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), e.parte()));
         },
         QStringLiteral("pack/root.pck.part"), QStringLiteral("No se pudo escribir"),
         QStringLiteral("No queda espacio en el dispositivo"), 1},
        {"nombre demasiado largo", largo, [](Entorno&) {}, largo + QStringLiteral(".part"),
         QStringLiteral("No se pudo escribir"), QStringLiteral("Nombre de fichero demasiado largo"),
         0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor;
        // Answers any number of requests, so an unwanted retry would show up as a higher count
        // instead of stalling on a missing answer.
        servidor.responderSiempre(Guion::completo(200, contenido));
        Entorno entorno(servidor.url());
        caso.preparar(entorno);

        EXPECT_EQ(entorno.bajar(entradaDe(contenido, caso.ruta)),
                  caso.accion + u' ' + entorno.carpeta.ruta(caso.archivo) + QStringLiteral(" (") +
                      caso.razon + QStringLiteral(")."));
        EXPECT_TRUE(entorno.reloj.esperas().empty());
        EXPECT_TRUE(entorno.cuentasAtras().empty());
        EXPECT_EQ(servidor.peticiones().size(), caso.peticiones);
    }
}

// A write that crosses the process's file-size limit is cut short and the next one fails with
// EFBIG: the message gives that reason, not an unknown error.
TEST(Bajar, UnaEscrituraCortaDaLaRazonDelSistema) {
    // Three times the limit set below, so the body cannot fit whichever way it is split into
    // writes.
    const QByteArray grande(300, 'g');
    ServidorGuion servidor;
    servidor.responderSiempre(Guion::completo(200, grande));
    Entorno entorno(servidor.url());
    // The default action of SIGXFSZ ends the process. While it is ignored, the write returns EFBIG
    // instead and the test can look at the message.
    const auto senalAnterior = std::signal(SIGXFSZ, SIG_IGN);
    rlimit anterior{};
    ::getrlimit(RLIMIT_FSIZE, &anterior);
    // Just the soft limit is lowered. The hard one stays as it was, which lets an ordinary user
    // raise the soft one again afterwards.
    rlimit limite = anterior;
    // The note is a SHA-256 in hexadecimal, 64 bytes, and so fits under 100.
    limite.rlim_cur = 100; // room for the version note, not for the file
    ::setrlimit(RLIMIT_FSIZE, &limite);

    // The result is kept and checked later, because the limit applies to the whole process: it has
    // to be restored before an assertion writes its report to a file.
    const QString error = entorno.bajar(entradaDe(grande));
    ::setrlimit(RLIMIT_FSIZE, &anterior);
    std::signal(SIGXFSZ, senalAnterior);

    EXPECT_EQ(error, "No se pudo escribir " + entorno.parte() + " (Fichero demasiado grande).");
    EXPECT_EQ(entorno.carpeta.leer(QStringLiteral("pack/root.pck.part")), grande.left(100));
    EXPECT_TRUE(entorno.reloj.esperas().empty());
}

TEST(Bajar, UnaCarpetaDeSoloLecturaParaAlPrimerIntento) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes in read-only folders";
    ServidorGuion servidor;
    servidor.responderSiempre(Guion::completo(200, contenido));
    Entorno entorno(servidor.url());
    const QString pack = entorno.carpeta.ruta(QStringLiteral("pack"));
    // Made beforehand, so that creating the folder succeeds and creating the part file inside it
    // is what gets refused.
    QDir().mkpath(pack);
    ::chmod(QFile::encodeName(pack).constData(), 0555);

    EXPECT_EQ(entorno.bajar(entradaDe(contenido)),
              "No se pudo escribir " + entorno.parte() + " (Permiso denegado).");
    EXPECT_TRUE(entorno.reloj.esperas().empty());
    ::chmod(QFile::encodeName(pack).constData(), 0755);
}

TEST(Bajar, EntradaVaciaSinPeticion) {
    // A null pointer stands for the pass without a part file. The cast gives both elements of the
    // list the same type, without which the loop would not compile.
    for (const QByteArray* parcial : {static_cast<const QByteArray*>(nullptr), &contenido}) {
        SCOPED_TRACE(parcial ? "with a stale part file" : "without a part file");
        ServidorGuion servidor;
        Entorno entorno(servidor.url());
        if (parcial)
            entorno.carpeta.escribir(QStringLiteral("pack/root.pck.part"), *parcial);
        EXPECT_EQ(entorno.bajar(entradaDe({})), "");
        // Existence is asked separately because the expected content is empty and says little by
        // itself about the file being there.
        EXPECT_TRUE(entorno.carpeta.existe(QStringLiteral("pack/root.pck")));
        EXPECT_EQ(entorno.carpeta.leer(QStringLiteral("pack/root.pck")), "");
        EXPECT_TRUE(servidor.peticiones().isEmpty());
        EXPECT_TRUE(entorno.reloj.esperas().empty());
    }
}

TEST(Bajar, UnCambioDePorcentajeSeMuestraSinEsperar) {
    ServidorGuion servidor;
    // Four bytes in three pieces, held back after "ab" and after "c", which makes the steps 50, 75
    // and 100 percent.
    servidor.responder(
        Guion().cabecera(200, 4).enviar("ab").retener().enviar("c").retener().enviar("d"));
    Entorno entorno(servidor.url());
    // Started without waiting for its end, so the test can release the server between one detail
    // and the next.
    auto tarea = entorno.fase.bajar(entradaDe("abcd"), entorno.destino());
    for (std::size_t vistos = 1; vistos <= 2; ++vistos) {
        // While the server holds the rest, the new detail has to come from the bytes already sent;
        // a display that waited for more data would run into the time limit here.
        ASSERT_TRUE(esperarHasta([&] { return entorno.detalles.size() == vistos; }));
        ASSERT_TRUE(servidor.esperarRetenida());
        servidor.soltar();
    }
    esperarTarea(std::move(tarea));
    // Four bytes round to 0.0 MB, so the three texts are equal and what matters is that there is
    // one for each step.
    EXPECT_EQ(entorno.detalles, (std::vector<QString>{"pack/root.pck  ·  0.0 / 0.0 MB",
                                                      "pack/root.pck  ·  0.0 / 0.0 MB",
                                                      "pack/root.pck  ·  0.0 / 0.0 MB"}));
    EXPECT_EQ(entorno.estado.porcentaje, 100);
}

TEST(PrepararArchivo, EjecutableSoloDentroDeUnPaqueteOBajoLauncher) {
    // The path decides: "Contents/MacOS" inside an ".app" at any depth shown, or "launcher" as the
    // first folder. Resources of a bundle and a "launcher" folder further down do not count.
    const struct {
        QString ruta;
        bool ejecutable;
    } casos[] = {
        {"VELMORA.app/Contents/MacOS/VELMORA", true},
        {"otros/Juego.app/Contents/MacOS/motor", true},
        {"launcher/VELMORA Launcher", true},
        {"pack/root.pck", false},
        {"VELMORA.app/Contents/Resources/icono.png", false},
        {"datos/launcher/x", false},
    };
    CarpetaTemporal carpeta;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.ruta.toStdString());
        const QString archivo = carpeta.escribir(caso.ruta, "x");
        ::chmod(QFile::encodeName(archivo).constData(), 0640);
        prepararArchivo(caso.ruta, archivo);
        // Files that are not programs must keep the 0640 set above, which tells an untouched mode
        // from one rewritten with some default.
        EXPECT_EQ(modo(archivo), caso.ejecutable ? 0755 : 0640);
    }
}

// A real server: the first run is cut by stopping nginx in mid-body, the second run resumes
// with a real 206 and checks the whole file.
TEST(BajarConNginx, CorteYReanudacionVerificada) {
    QByteArray grande(512 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes in every run, and varied content reveals a resume at the
    // wrong offset, which a repeated letter would hide.
    QRandomGenerator generador(7);
    generador.fillRange(reinterpret_cast<quint32*>(grande.data()), grande.size() / 4);
    const Entrada entrada =
        entradaDe(grande, QStringLiteral("pack/root.pck"), QStringLiteral("a b/c.pck"));

    // Outlives both servers, since the part file and its note in this folder are what the second
    // run starts from; the address is filled in once each server is up.
    Entorno entorno(QUrl{});
    qint64 cortadoEn = 0;
    {
        ServidorNginx lento({{"/", 256 * 1024, 64 * 1024}});
        ASSERT_TRUE(lento.enMarcha()) << lento.registro().toStdString();
        lento.raiz().escribir(QStringLiteral("a b/c.pck"), grande);
        entorno.estado.config.baseUrl = lento.url().toString();
        // Context object of the connection. It is destroyed at the end of the block, before the
        // server declared above it, so the second run can no longer call a lambda that refers to
        // that server.
        QObject corte;
        QObject::connect(&entorno.estado, &EstadoLauncher::cambiado, &corte, [&] {
            // Checking that the server is running makes the cut happen once. Twenty percent of
            // 524288 bytes is a little over 100 KiB, well short of the end.
            if (lento.enMarcha() && entorno.estado.porcentaje >= 20) {
                lento.parar();
                cortadoEn = QFileInfo(entorno.parte()).size();
            }
        });
        // With the server stopped the retries are used up on the test clock, so the whole
        // countdown passes without real waiting.
        EXPECT_TRUE(entorno.bajar(entrada).startsWith("No se pudo descargar"));
    }
    const qint64 parcial = QFileInfo(entorno.parte()).size();
    ASSERT_GT(parcial, 0);
    ASSERT_LT(parcial, grande.size());
    // The retries after the cut may not shorten the part file below what it held when the server
    // stopped.
    EXPECT_GE(parcial, cortadoEn);

    ServidorNginx nginx;
    ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    nginx.raiz().escribir(QStringLiteral("a b/c.pck"), grande);
    entorno.estado.config.baseUrl = nginx.url().toString();
    EXPECT_EQ(entorno.bajar(entrada), "");
    EXPECT_EQ(entorno.carpeta.leer(QStringLiteral("pack/root.pck")), grande);
    EXPECT_FALSE(QFileInfo::exists(entorno.parte()));
    // One request in total, answered with 206 from exactly the size of the part file; a restart
    // from zero would appear as another line or without the range.
    EXPECT_EQ(nginx.accesos(),
              (QList<QByteArray>{"206 bytes=" + QByteArray::number(parcial) + "- /a%20b/c.pck"}));
}

} // namespace
