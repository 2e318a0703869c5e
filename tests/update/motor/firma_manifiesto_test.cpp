/*
 * Checks how the engine treats the signature of the manifest: which keys, dates and comments it
 * accepts, and that a refused manifest changes nothing on disk. The fixture signs with one of two
 * key pairs and installs a game in which a single file is out of date; the server then gives the
 * manifest, its signature and that file, in this order. A table of cases covers single runs, while
 * the last two tests chain several runs, because the date of an accepted signature is kept in
 * launcher.sello and limits what later runs accept. Snapshots of the folder before and after a run
 * show which files were touched.
 */
#include "support/entorno_motor.h"
#include "support/impresion.h"
#include "support/minisign.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"
#include "update/firma/firma.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

namespace {

const QByteArray juego = "juego";
const QByteArray nuevoB = "b nuevo";

// A manifest line: hash, size, an empty third column and path, separated by tabs.
QByteArray lineaDe(const QString& ruta, const QByteArray& contenido) {
    return sha256(contenido).toUtf8() + '\t' + QByteArray::number(contenido.size()) + "\t\t" +
           ruta.toUtf8() + '\n';
}

/// Built on first use: hashing before main would start OpenSSL ahead of the launcher's own set-up,
/// with a clean-up at exit that races the hashing threads still ending.
const QByteArray& manifiesto() {
    static const QByteArray texto =
        "#version\t2.0\n" + lineaDe(QStringLiteral("VELMORA.app/Contents/MacOS/VELMORA"), juego) +
        lineaDe(QStringLiteral("pack/b.pck"), nuevoB);
    return texto;
}

/// Every file below a folder: content and modification time, to tell that nothing was touched.
using Foto = std::map<QString, std::pair<QByteArray, qint64>>;

// Paths are kept relative to the folder, and hidden files are included. The time beside the
// content also reveals a file rewritten with the same bytes.
Foto foto(const QString& carpeta) {
    Foto resultado;
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString archivo = it.next();
        QFile entrada(archivo);
        entrada.open(QIODevice::ReadOnly);
        resultado[QDir(carpeta).relativeFilePath(archivo)] = {
            entrada.readAll(), QFileInfo(archivo).lastModified().toMSecsSinceEpoch()};
    }
    return resultado;
}

// Lists new and altered files in path order, since the map is sorted, and deleted ones after them.
// The tests compare whole lists, so they rely on that order.
QStringList cambiados(const Foto& antes, const Foto& despues) {
    QStringList rutas;
    for (const auto& [ruta, dato] : despues) {
        const auto previo = antes.find(ruta);
        if (previo == antes.end() || previo->second != dato)
            rutas.append(ruta);
    }
    for (const auto& [ruta, dato] : antes) {
        if (!despues.contains(ruta))
            rutas.append(ruta);
    }
    return rutas;
}

// Returns -1 if the comment carries no date, a value that no real signature date in these tests
// equals.
qint64 fechaDe(const QByteArray& firma) {
    return leerComentario(leerFirma(firma).comentario).fecha.value_or(-1);
}

// Builds the trusted comment with its fields separated by tabs, so that a test can choose the date
// and the file it vouches for.
QString comentarioCon(qint64 fecha, const QString& archivo = QStringLiteral("manifest_mac.txt")) {
    return QStringLiteral("timestamp:%1\tfile:%2\thashed").arg(fecha).arg(archivo);
}

class FirmaDelManifiesto : public ConDosClaves, public EntornoMotor {
public:
    void SetUp() override {
        // minisign's default trusted comment holds this machine's time.
        reloj.ponerFecha(
            std::chrono::sys_seconds(std::chrono::seconds(QDateTime::currentSecsSinceEpoch())));
        apuntarA(servidor.url());
        // Trusts the first key alone, so anything signed with the second is from an unknown key
        // until a case says otherwise.
        estado.config.claves = {primera->publica()};
        // This file already matches the manifest and pack/b.pck does not, so a successful run
        // downloads exactly one file.
        instalar(QStringLiteral("VELMORA.app/Contents/MacOS/VELMORA"), juego);
        instalar(QStringLiteral("pack/b.pck"), "b viejo");
        ponerLauncher("launcher");
    }

    /// The manifest, its signature and the file it brings, answered in that order.
    void servirFirmado(const QByteArray& firma) {
        servidor.responder(Guion::completo(200, manifiesto()));
        servidor.responder(Guion::completo(200, firma));
        servidor.responder(Guion::completo(200, nuevoB));
    }
    // The seal holds the date of the accepted signature as plain decimal seconds.
    QByteArray sello() { return instalado(QStringLiteral("launcher.sello")); }

    ServidorGuion servidor;
};

// With ambas the second key comes first in the list, so a signature by the first one passes only
// if the engine looks beyond the first entry.
enum class Claves { primera, ambas, ninguna, noValida };
enum class Firmante { primera, segunda };
/// What the server answers after the manifest.
enum class Respuesta { firma, siempre404, un503YFirma, basura, sinFin, nada };
/// What changes between signing and serving.
enum class Retoque { ninguno, manifiestoCambiado, manifiestoCortado, comentarioCambiado };

const qint64 fechaFija = 1'790'000'000;
const qint64 dia = 86'400;

// One run of the engine: how the manifest is signed, what is altered afterwards, what the server
// answers and what must come out of it.
struct Caso {
    const char* nombre;
    Claves claves;
    Firmante firmante;
    Firmado forma;
    Respuesta respuesta;
    Retoque retoque;
    /// The trusted comment; empty for minisign's default.
    QString comentario;
    // Days a signature stays valid; 0 turns the limit off. With 2, a signature is still good
    // exactly 172'800 seconds after its date and refused one second later.
    qint64 caducidad;
    /// The clock's date, seconds since 1970; 0 leaves the test clock alone.
    qint64 ahora;
    /// Empty when the run must end ready to play; %1 stands for the signing key's id.
    QString detalle;
    // The paths asked for, in order. They also show how far a run got: {m} stops before the
    // signature is requested, {m, s} before any file is.
    QList<QByteArray> peticiones;
    std::vector<Milisegundos> esperas;

    // Makes a failing case print its name instead of a dump of its bytes.
    friend void PrintTo(const Caso& caso, std::ostream* os) { *os << caso.nombre; }
};

const QByteArray m = "/manifest_mac.txt";
const QByteArray s = "/manifest_mac.txt.minisig";
const QByteArray b = "/pack/b.pck";
const QString noValida = QStringLiteral("La firma del manifiesto no es válida.");
// The pauses between five attempts at the signature, each three seconds longer than the one
// before.
const std::vector<Milisegundos> cuatroEsperas{3s, 6s, 9s, 12s};

class CasoDeFirma : public FirmaDelManifiesto, public testing::WithParamInterface<Caso> {};

TEST_P(CasoDeFirma, TerminaComoDebeSinTocarNadaAlRechazar) {
    const Caso& caso = GetParam();
    switch (caso.claves) {
    case Claves::primera:
        break;
    case Claves::ambas:
        // The signing key goes second on purpose.
        estado.config.claves = {segunda->publica(), primera->publica()};
        break;
    case Claves::ninguna:
        estado.config.claves.clear();
        break;
    case Claves::noValida:
        // One bad entry beside a good key must stop the run, and before the signature is even
        // requested.
        estado.config.claves = {primera->publica(), QStringLiteral("RWQnoesunaclave")};
        break;
    }
    estado.config.caducidad = caso.caducidad;
    // Otherwise the clock keeps the machine's time from SetUp(), which suits signatures with
    // minisign's default comment.
    if (caso.ahora != 0)
        reloj.ponerFecha(std::chrono::sys_seconds(std::chrono::seconds(caso.ahora)));

    // The signature is always made over the genuine manifest. The alterations below come after it,
    // to the served copy or to the signature itself.
    QByteArray firma = (caso.firmante == Firmante::primera ? primera : segunda)
                           ->firmar(manifiesto(), caso.forma, caso.comentario);
    QByteArray servido = manifiesto();
    switch (caso.retoque) {
    case Retoque::ninguno:
        break;
    case Retoque::manifiestoCambiado:
        servido += lineaDe(QStringLiteral("pack/extra.bin"), "colado");
        break;
    case Retoque::manifiestoCortado:
        // Drops the last line whole. What remains is a well-formed manifest, so its form does not
        // give the cut away; the signature does.
        servido.chop(lineaDe(QStringLiteral("pack/b.pck"), nuevoB).size());
        break;
    case Retoque::comentarioCambiado:
        // One added space in the trusted comment, with the manifest untouched: the comment must be
        // covered by the signature too.
        firma.replace("file:manifest_mac.txt", "file:manifest_mac.txt ");
        break;
    }
    servidor.responder(Guion::completo(200, servido));
    switch (caso.respuesta) {
    case Respuesta::firma:
        servidor.responder(Guion::completo(200, firma));
        break;
    case Respuesta::siempre404:
        // The standing answer serves all five attempts at the signature.
        servidor.responderSiempre(Guion::completo(404, "<html>404 Not Found</html>"));
        break;
    case Respuesta::un503YFirma:
        servidor.responder(Guion::completo(503));
        servidor.responder(Guion::completo(200, firma));
        break;
    case Respuesta::basura:
        // A 200 whose body is a web page: the request succeeds, so it is not repeated, and the
        // content is what gets refused.
        servidor.responder(Guion::completo(200, "<html><body>Bienvenido</body></html>\n"));
        break;
    case Respuesta::sinFin:
        // Announced and sent far past the cap; the rest never comes.
        servidor.responderSiempre(
            Guion().cabecera(200, 1 << 30).enviar(firma + QByteArray(64 << 10, ' ')).retener());
        break;
    case Respuesta::nada:
        break;
    }
    // Queued only for runs that must succeed; a refused one must not get as far as asking for it.
    if (caso.detalle.isEmpty())
        servidor.responder(Guion::completo(200, nuevoB));
    // Taken after the set-up and just before the run, so the differences are the engine's own
    // work.
    const Foto antes = foto(soporte.base().ruta());

    actualizar();

    EXPECT_FALSE(estado.ocupado);
    EXPECT_EQ(servidor.rutas(), caso.peticiones);
    EXPECT_EQ(reloj.esperas(), caso.esperas);
    const QStringList tocados = cambiados(antes, foto(soporte.base().ruta()));
    if (caso.detalle.isEmpty()) {
        EXPECT_FALSE(estado.fallo);
        EXPECT_EQ(estado.estado, QStringLiteral("¡Listo para jugar!"));
        EXPECT_EQ(estado.detalle, QStringLiteral("1 archivos actualizados."));
        EXPECT_EQ(instalado(QStringLiteral("pack/b.pck")), nuevoB);
        // Without keys there is no signature to date, so no seal is written.
        if (caso.claves == Claves::ninguna) {
            EXPECT_EQ(tocados, (QStringList{"VELMORA/launcher.cache", "VELMORA/pack/b.pck"}));
        } else {
            EXPECT_EQ(tocados, (QStringList{"VELMORA/launcher.cache", "VELMORA/launcher.sello",
                                            "VELMORA/pack/b.pck"}));
            EXPECT_EQ(sello(), QByteArray::number(fechaDe(firma)));
        }
    } else {
        EXPECT_TRUE(estado.fallo);
        // A refusal stops the update, not the game: the installed version can still be played.
        EXPECT_TRUE(estado.puedeJugar);
        EXPECT_EQ(estado.estado, QStringLiteral("No se pudo actualizar"));
        const ParClaves* firmante = caso.firmante == Firmante::primera ? primera : segunda;
        // The key's id is known only once the pair exists, so the case holds %1 and the id is put
        // in here.
        EXPECT_EQ(estado.detalle,
                  caso.detalle.contains(u"%1") ? caso.detalle.arg(firmante->id()) : caso.detalle);
        EXPECT_EQ(estado.versionInstalada, QStringLiteral("sin-actualizar"));
        // Not even the cache or the seal may be written, nor a file rewritten with the same
        // content.
        EXPECT_EQ(tocados, QStringList());
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Casos, CasoDeFirma, testing::Values(
    Caso{"ValidaPrevioHash", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::ninguno, {}, 0, 0, {}, {m, s, b}, {}},
    Caso{"ValidaLegado", Claves::primera, Firmante::primera, Firmado::legado,
         Respuesta::firma, Retoque::ninguno, {}, 0, 0, {}, {m, s, b}, {}},
    Caso{"SegundaClaveConfigurada", Claves::ambas, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::ninguno, {}, 0, 0, {}, {m, s, b}, {}},
    Caso{"FirmaTrasUn503", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::un503YFirma, Retoque::ninguno, {}, 0, 0, {}, {m, s, s, b}, {3s}},
    Caso{"ClaveDesconocida", Claves::primera, Firmante::segunda, Firmado::previoHash,
         Respuesta::firma, Retoque::ninguno, {}, 0, 0,
         "La firma del manifiesto es de una clave desconocida (%1).",
         {m, s}, {}},
    Caso{"SinFirma", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::siempre404, Retoque::ninguno, {}, 0, 0,
         "El servidor no publica la firma del manifiesto (manifest_mac.txt.minisig).",
         {m, s, s, s, s, s}, cuatroEsperas},
    Caso{"ManifiestoCambiadoTrasFirmar", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::manifiestoCambiado, {}, 0, 0, noValida, {m, s}, {}},
    Caso{"ManifiestoCambiadoTrasFirmarLegado", Claves::primera, Firmante::primera, Firmado::legado,
         Respuesta::firma, Retoque::manifiestoCambiado, {}, 0, 0, noValida, {m, s}, {}},
    Caso{"ManifiestoFirmadoCortado", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::manifiestoCortado, {}, 0, 0, noValida, {m, s}, {}},
    Caso{"ComentarioConfiableCambiado", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::comentarioCambiado, {}, 0, 0, noValida, {m, s}, {}},
    Caso{"FirmaBasura", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::basura, Retoque::ninguno, {}, 0, 0,
         "La firma del manifiesto está dañada.", {m, s}, {}},
    Caso{"FirmaDemasiadoGrande", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::sinFin, Retoque::ninguno, {}, 0, 0,
         "La firma del manifiesto es demasiado grande.", {m, s}, {}},
    Caso{"FirmaDeOtroArchivo", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::ninguno, comentarioCon(fechaFija, "manifest_win.txt"), 0, 0,
         "La firma es de otro archivo (manifest_win.txt), no de manifest_mac.txt.", {m, s}, {}},
    Caso{"SinFechaEnElComentario", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::ninguno, "file:manifest_mac.txt\thashed", 0, 0,
         "La firma del manifiesto no lleva fecha.", {m, s}, {}},
    Caso{"SinNombreDeArchivoVale", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::ninguno, QStringLiteral("timestamp:%1").arg(fechaFija), 0, 0,
         {}, {m, s, b}, {}},
    Caso{"CaducidadJustoEnElLimite", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::ninguno, comentarioCon(fechaFija), 2, fechaFija + 2 * dia,
         {}, {m, s, b}, {}},
    Caso{"CaducidadUnSegundoPasada", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::ninguno, comentarioCon(fechaFija), 2, fechaFija + 2 * dia + 1,
         "La firma del manifiesto ha caducado: tiene más de 2 días.", {m, s}, {}},
    Caso{"SinCaducidadUnaFirmaViejaVale", Claves::primera, Firmante::primera, Firmado::previoHash,
         Respuesta::firma, Retoque::ninguno, comentarioCon(fechaFija), 0, fechaFija + 3650 * dia,
         {}, {m, s, b}, {}},
    Caso{"ClaveConfiguradaNoValida", Claves::noValida, Firmante::primera, Firmado::previoHash,
         Respuesta::nada, Retoque::ninguno, {}, 0, 0,
         "Clave pública no válida en la configuración: RWQnoesunaclave", {m}, {}},
    Caso{"SinClaveElManifiestoSinFirmaVale", Claves::ninguna, Firmante::primera, Firmado::previoHash,
         Respuesta::nada, Retoque::ninguno, {}, 0, 0, {}, {m, b}, {}}),
    [](const testing::TestParamInfo<Caso>& info) { return info.param.nombre; });
// clang-format on

TEST_F(FirmaDelManifiesto, UnaFirmaMasViejaQueLaAceptadaSeRechazaYUnaIgualVale) {
    // Both signatures are by the trusted key over the same manifest and differ in date by 100
    // seconds, so the date alone decides.
    const QByteArray nueva =
        primera->firmar(manifiesto(), Firmado::previoHash, comentarioCon(fechaFija + 100));
    const QByteArray vieja =
        primera->firmar(manifiesto(), Firmado::previoHash, comentarioCon(fechaFija));
    servirFirmado(nueva);
    actualizar();
    ASSERT_FALSE(estado.fallo) << estado.detalle.toStdString();
    EXPECT_EQ(sello(), QByteArray::number(fechaFija + 100));

    // Taken after the first run, which wrote the seal: the refusal must leave that as it was too.
    const Foto antes = foto(soporte.base().ruta());
    servidor.responder(Guion::completo(200, manifiesto()));
    servidor.responder(Guion::completo(200, vieja));
    actualizar();
    EXPECT_TRUE(estado.fallo);
    EXPECT_EQ(estado.detalle,
              QStringLiteral("El manifiesto del servidor es más antiguo que el ya instalado."));
    EXPECT_EQ(cambiados(antes, foto(soporte.base().ruta())), QStringList());

    // The same signature again. An equal date has to pass, or a second run against an unchanged
    // server would fail.
    servidor.responder(Guion::completo(200, manifiesto()));
    servidor.responder(Guion::completo(200, nueva));
    actualizar();
    EXPECT_FALSE(estado.fallo) << estado.detalle.toStdString();
    EXPECT_EQ(estado.detalle, QStringLiteral("El juego está actualizado."));
    EXPECT_EQ(sello(), QByteArray::number(fechaFija + 100));
    // Three runs: the first fetches the file, the second stops at the signature, and the third
    // finds nothing left to download.
    EXPECT_EQ(servidor.rutas(), (QList<QByteArray>{m, s, b, m, s, m, s}));
}

TEST_F(FirmaDelManifiesto, UnaFirmaDelFuturoNoCierraElPasoALasSiguientes) {
    // One signature dated 2100 (a signing machine with a wrong clock) was recorded, and every
    // later release, correctly dated, was refused until the record was deleted by hand.
    const qint64 ahora = fechaFija + 400 * dia;
    // A fixed clock, 400 days after fechaFija, makes the distances to the dates below exact.
    reloj.ponerFecha(std::chrono::sys_seconds(std::chrono::seconds(ahora)));
    const qint64 ano2100 = 4'102'444'800;
    servirFirmado(primera->firmar(manifiesto(), Firmado::previoHash, comentarioCon(ano2100)));
    actualizar();
    ASSERT_FALSE(estado.fallo) << estado.detalle.toStdString();
    // The signature is accepted, but the date recorded is cut to one day past the clock instead of
    // the year 2100.
    EXPECT_EQ(sello(), QByteArray::number(ahora + dia));

    // The recorded floor is ahora + dia. A date of ahora - dia lies below it and is refused; ahora
    // + 2 * dia lies above it and passes.
    const struct {
        const char* nombre;
        qint64 fecha;
        bool aceptada;
    } siguientes[] = {
        {"un día antes del reloj", ahora - dia, false},
        {"dos días por delante del reloj", ahora + 2 * dia, true},
    };
    for (const auto& siguiente : siguientes) {
        SCOPED_TRACE(siguiente.nombre);
        // No file is queued, since the first run already installed pack/b.pck and the manifest is
        // the same.
        servidor.responder(Guion::completo(200, manifiesto()));
        servidor.responder(Guion::completo(200, primera->firmar(manifiesto(), Firmado::previoHash,
                                                                comentarioCon(siguiente.fecha))));
        actualizar();
        EXPECT_EQ(estado.fallo, !siguiente.aceptada) << estado.detalle.toStdString();
        if (!siguiente.aceptada) {
            EXPECT_EQ(
                estado.detalle,
                QStringLiteral("El manifiesto del servidor es más antiguo que el ya instalado."));
        }
    }
    // The release two days ahead raised the floor only to a day past the clock.
    EXPECT_EQ(sello(), QByteArray::number(ahora + dia));
}

} // namespace
