// The release check as an operator runs it: the built tool, a release published by the same tool
// as content-addressed objects with control files and signed by minisign, nginx as the origin
// with the README's cache headers, a second nginx as a mirror, varnish in front as a CDN edge.

#include "objetos.h"
#include "support/carpeta_temporal.h"
#include "support/minisign.h"
#include "support/nginx.h"
#include "support/resumen.h"
#include "support/varnish.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

namespace {

// Milliseconds, so a run of the tool may take 90 seconds before the test reports it as stuck.
constexpr int tiempoMaximo = 90'000;

using Archivos = std::vector<std::pair<QString, QByteArray>>;

// Goes into the server block that ServidorNginx writes. The two exact "location =" rules cover the
// files that change under a fixed name, which caches must revalidate; objects are named by their
// hash, so they can be kept for a year.
const QString cabecerasReadme = QStringLiteral(
    "location /objetos/ { add_header Cache-Control \"public, max-age=31536000, immutable\"; }\n"
    "        location = /manifest_mac.txt { add_header Cache-Control \"no-cache\"; }\n"
    "        location = /manifest_mac.txt.minisig { add_header Cache-Control \"no-cache\"; }");

// What one run of the tool left behind. The code stays -1 unless the process ended normally, so a
// crash or a timeout can't match the 0, 1 or 2 that the tests expect.
struct Salida {
    int codigo = -1;
    QStringList lineas;
    QString error;

    // Both streams together, for failure messages: the cause may be on either one.
    QString todo() const { return lineas.join(u'\n') + u'\n' + error; }
    // Picks the lines of the text format by their prefix; the lines of a --json run start with a
    // brace and never match.
    QStringList problemas() const { return lineas.filter(QRegularExpression(u"^problema: "_qs)); }
};

// Runs the built tool to its end and collects its output. A timeout is recorded with ADD_FAILURE,
// which doesn't leave the function, so the caller still gets whatever was printed up to then.
Salida herramienta(const QStringList& argumentos) {
    QProcess proceso;
    proceso.start(QStringLiteral(VELMORA_MANIFIESTO), argumentos);
    Salida salida;
    if (!proceso.waitForFinished(tiempoMaximo))
        ADD_FAILURE() << "the tool did not end";
    else if (proceso.exitStatus() == QProcess::NormalExit)
        salida.codigo = proceso.exitCode();
    // Skipping empty parts drops the piece after the final newline, so lineas.back() is the
    // closing summary and the line counts in the tests are exact.
    salida.lineas =
        QString::fromUtf8(proceso.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    salida.error = QString::fromUtf8(proceso.readAllStandardError());
    return salida;
}

// Counts access log lines by their start. A line holds the status, the requested range or a dash,
// and the path, so "206 bytes=0-0 /objetos/" counts the one-byte range requests for objects.
qsizetype empiezanPor(const QList<QByteArray>& lineas, const QByteArray& inicio) {
    return std::count_if(lineas.begin(), lineas.end(),
                         [&](const QByteArray& linea) { return linea.startsWith(inicio); });
}

// The path of a published object relative to the server's root, worked out from the bytes alone: a
// test names a file by its original content, even after the copy on the server was damaged.
QString objeto(const QByteArray& bytes) {
    return rutaObjeto(sha256(bytes));
}

/// Replaces a published object (read-only, perhaps a hard link) with other bytes.
void reemplazar(const QString& archivo, const QByteArray& bytes) {
    // Removing the name first gives the new bytes a file of their own. Opening the old one for
    // writing would fail on its read-only mode, or change the content under every other hard link
    // to it.
    QFile::remove(archivo);
    QFile salida(archivo);
    ASSERT_TRUE(salida.open(QIODevice::WriteOnly)) << archivo.toStdString();
    salida.write(bytes);
}

// Starts each test with release 7.1 on an origin and its objects on a mirror, signed with the
// first of the two keys. The members are public because the lambdas in the Defecto table reach
// them from outside the class.
class Comprobacion : public ConDosClaves {
public:
    // Both servers must be running before anything is published, and the origin must be filled
    // before the mirror copies from it. The server's log goes into the message if one didn't
    // start.
    void SetUp() override {
        ASSERT_TRUE(origen.enMarcha()) << origen.registro().toStdString();
        ASSERT_TRUE(espejo.enMarcha()) << espejo.registro().toStdString();
        publicar(origen, QStringLiteral("7.1"), juego);
        reflejar(origen, espejo);
    }

    /// Objects and control files with the tool, the manifest, then its signature.
    void publicar(ServidorNginx& servidor, const QString& version, const Archivos& archivos) {
        // The game files live here just while the tool reads them; what the server needs
        // afterwards is under its own root.
        CarpetaTemporal carpeta;
        for (const auto& [ruta, bytes] : archivos)
            carpeta.escribir(ruta, bytes);
        const QString manifiesto = servidor.raiz().ruta(QStringLiteral("manifest_mac.txt"));
        const Salida escrita =
            herramienta({QStringLiteral("--version"), version, QStringLiteral("--objetos"),
                         servidor.raiz().ruta(), QStringLiteral("--zsync"), QStringLiteral("1M"),
                         carpeta.ruta(), manifiesto});
        ASSERT_EQ(escrita.codigo, 0) << escrita.todo().toStdString();
        // Signs the manifest as read back from the server, so this has to follow the tool's run:
        // the signature covers those exact bytes.
        servidor.raiz().escribir(
            QStringLiteral("manifest_mac.txt.minisig"),
            primera->firmar(servidor.raiz().leer(QStringLiteral("manifest_mac.txt"))));
    }

    /// A mirror holds the origin's objects and control files.
    static void reflejar(ServidorNginx& desde, ServidorNginx& hacia) {
        // Walks the subdirectories, since objects don't lie directly in objetos. Bytes are read
        // and written again rather than linked, so damage done to one server leaves the other
        // intact. The manifest and its signature stay behind: they come from the origin.
        QDirIterator it(desde.raiz().ruta(QStringLiteral("objetos")), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString archivo = it.next();
            const QString relativa = QDir(desde.raiz().ruta()).relativeFilePath(archivo);
            hacia.raiz().escribir(relativa, desde.raiz().leer(relativa));
        }
    }

    // Adds the public key that matches the one publicar signs with, so the tool checks signatures
    // against the test's key. The arguments are taken by value and the caller's list isn't
    // touched.
    QStringList conClave(QStringList argumentos) const {
        return argumentos + QStringList{QStringLiteral("--clave"), primera->publica()};
    }

    // The usual check: origin, one mirror and the test's key, with any further options at the end.
    Salida comprobar(const QStringList& extra = {}) const {
        return herramienta(conClave({QStringLiteral("--comprobar"), origen.url().toString(),
                                     QStringLiteral("--espejo"), espejo.url().toString()}) +
                           extra);
    }

    QString enOrigen(const QString& archivo) const {
        return archivo + QStringLiteral(" en ") + origen.url().toString() + QStringLiteral(": ");
    }
    QString enEspejo(const QString& archivo) const {
        return archivo + QStringLiteral(" en ") + espejo.url().toString() + QStringLiteral(": ");
    }

    // Must be declared before juego, which copies it: members are initialised in order of
    // declaration. Tests also use it to work out the object's path, so the published bytes and
    // this field have to stay equal.
    const QByteArray grande = aleatorio(1'500'000, 7);
    const Archivos juego = {{QStringLiteral("pack/root.pck"), grande},
                            {QStringLiteral("datos/ñandú.txt"), "texto del juego"},
                            {QStringLiteral("config/torvak.cfg"), "WIDTH=1280\n"}};
    ServidorNginx origen{{}, cabecerasReadme};
    ServidorNginx espejo{{}, cabecerasReadme};
};

// A sound release gives the same single line whether the tool runs its quick check or the full
// one.
TEST_F(Comprobacion, UnaPublicacionEnteraTerminaCon0EnLasDosFormas) {
    for (const QStringList& forma : {QStringList{}, QStringList{QStringLiteral("--completo")}}) {
        SCOPED_TRACE(forma.join(u' ').toStdString());
        const Salida salida = comprobar(forma);

        EXPECT_EQ(salida.codigo, 0) << salida.todo().toStdString();
        // The files hold 1,500,000 + 15 + 11 = 1,500,026 bytes, which divided by 1,048,576 gives
        // 1.43, shown as 1.4 MiB. The size is that of one copy, although the two sources hold it
        // twice.
        EXPECT_EQ(salida.lineas,
                  QStringList{QStringLiteral("La publicación 7.1 está completa: 3 archivos (1.4 "
                                             "MiB) en 2 fuentes; 0 problemas, 0 avisos.")});
    }
    // Every file on both servers, its control file, and one real range per source.
    for (const ServidorNginx* servidor : {&origen, &espejo}) {
        // The logs are read after both runs, so they cover the two together. That is why the
        // ranges are checked as at least one and not as an exact count.
        const QList<QByteArray> accesos = servidor->accesos();
        const QByteArray grandeEn = '/' + objeto(grande).toUtf8();
        EXPECT_TRUE(accesos.contains("200 - " + grandeEn)) << accesos.join('\n').toStdString();
        EXPECT_TRUE(accesos.contains("200 - " + grandeEn + ".zsync"));
        EXPECT_GE(empiezanPor(accesos, "206 bytes=0-0 "), 1);
    }
}

TEST_F(Comprobacion, EnJsonUnObjetoPorProblemaYUnResumen) {
    // Damages the mirror alone, so the source named in the report must be the mirror and the
    // origin must stay out of it.
    QFile::remove(espejo.raiz().ruta(objeto("texto del juego")));

    const Salida salida = comprobar({QStringLiteral("--json")});

    EXPECT_EQ(salida.codigo, 1) << salida.todo().toStdString();
    // One line for the problem and one for the summary, each a JSON document of its own, so a
    // reader can parse the output line by line.
    ASSERT_EQ(salida.lineas.size(), 2) << salida.todo().toStdString();
    const QJsonObject problema = QJsonDocument::fromJson(salida.lineas[0].toUtf8()).object();
    EXPECT_EQ(problema.value(u"tipo"_qs).toString(), u"problema"_qs);
    // The object's path on the server goes in "archivo", and the name the player's file has goes
    // in "ruta".
    EXPECT_EQ(problema.value(u"archivo"_qs).toString(), objeto("texto del juego"));
    EXPECT_EQ(problema.value(u"ruta"_qs).toString(), u"datos/ñandú.txt"_qs);
    EXPECT_EQ(problema.value(u"fuente"_qs).toString(), espejo.url().toString());
    const QJsonObject resumen = QJsonDocument::fromJson(salida.lineas[1].toUtf8()).object();
    EXPECT_EQ(resumen.value(u"tipo"_qs).toString(), u"resumen"_qs);
    EXPECT_FALSE(resumen.value(u"completa"_qs).toBool());
    EXPECT_EQ(resumen.value(u"problemas"_qs).toInt(), 1);
    EXPECT_EQ(resumen.value(u"archivos"_qs).toInt(), 3);
    EXPECT_GT(resumen.value(u"fechaFirma"_qs).toDouble(), 0);
}

/// One fault of a release and the start of the one line that names it.
struct Defecto {
    const char* nombre;
    // Damages the release after SetUp has published it. Both this and linea are functions, because
    // paths and addresses don't exist until the fixture's servers run.
    std::function<void(Comprobacion&)> danar;
    std::function<QString(const Comprobacion&)> linea;
};

// Joins the servers of the fixture with one Defecto per run, so every fault starts from a fresh,
// intact release.
class DefectoDePublicacion : public Comprobacion, public testing::WithParamInterface<Defecto> {};

TEST_P(DefectoDePublicacion, SeNombraConSuArchivoYSuFuente) {
    GetParam().danar(*this);

    const Salida salida = comprobar();

    EXPECT_EQ(salida.codigo, 1) << salida.todo().toStdString();
    // Exactly one: a fault in one source must not be blamed on the other as well, nor reported
    // twice under different reasons.
    ASSERT_EQ(salida.problemas().size(), 1) << salida.todo().toStdString();
    const QString esperada = GetParam().linea(*this);
    // Compares the start, which leaves a case free to end its expected text before a detail that
    // it doesn't fix, such as why a control file couldn't be read.
    EXPECT_TRUE(salida.problemas()[0].startsWith(esperada))
        << salida.problemas()[0].toStdString() << "\nexpected: " << esperada.toStdString();
    EXPECT_TRUE(salida.lineas.back().startsWith(u"La publicación 7.1 no está completa"_qs))
        << salida.todo().toStdString();
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Defecto.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Defecto& defecto, std::ostream* salida) {
    *salida << defecto.nombre;
}

/// Built on use: before main the tool's own names are not there yet.
QString pequeno() {
    return objeto("texto del juego");
}

// The last argument names each case after its nombre, so those names must be unique and made of
// letters, digits or underscores, with no spaces.
INSTANTIATE_TEST_SUITE_P(
    Casos, DefectoDePublicacion,
    testing::Values(
        Defecto{"FaltaEnElEspejo",
                [](Comprobacion& c) { QFile::remove(c.espejo.raiz().ruta(pequeno())); },
                [](const Comprobacion& c) {
                    return u"problema: "_qs + c.enEspejo(pequeno() + u" (datos/ñandú.txt)"_qs) +
                           u"falta (el servidor respondió 404)"_qs;
                }},
        Defecto{"OtroTamanoEnElOrigen",
                [](Comprobacion& c) { reemplazar(c.origen.raiz().ruta(pequeno()), "texto"); },
                [](const Comprobacion& c) {
                    // "texto" has 5 bytes where the signed manifest lists the 15 of "texto del
                    // juego".
                    return u"problema: "_qs + c.enOrigen(pequeno() + u" (datos/ñandú.txt)"_qs) +
                           u"tiene 5 bytes y el manifiesto dice 15"_qs;
                }},
        Defecto{"ControlQueNoSeLee",
                [](Comprobacion& c) {
                    // The replacement gives a length of 3 for an object of 1,500,000 bytes and
                    // stops after its header. The object itself stays intact, so the one problem
                    // belongs to the .zsync file.
                    reemplazar(c.espejo.raiz().ruta(objeto(c.grande) + u".zsync"_qs),
                               "zsync: 0.6.2\nLength: 3\n\n");
                },
                [](const Comprobacion& c) {
                    return u"problema: "_qs +
                           c.enEspejo(objeto(c.grande) + u".zsync (pack/root.pck)"_qs) +
                           u"el archivo de control no vale: "_qs;
                }},
        Defecto{"ManifiestoCambiadoTrasFirmar",
                [](Comprobacion& c) {
                    // The signature stays as it was while the manifest gains a line. It covers
                    // every byte, so the line's content doesn't matter.
                    c.origen.raiz().escribir(u"manifest_mac.txt"_qs,
                                             c.origen.raiz().leer(u"manifest_mac.txt"_qs) +
                                                 "# otra línea\n");
                },
                [](const Comprobacion& c) {
                    // The fault is reported on the signature file, although it was the manifest
                    // that changed.
                    return u"problema: "_qs + c.enOrigen(u"manifest_mac.txt.minisig"_qs) +
                           u"La firma del manifiesto no es válida."_qs;
                }},
        Defecto{"FirmaDeOtraClave",
                [](Comprobacion& c) {
                    // A well-formed signature of the right bytes, but made with the second key,
                    // while the tool is given the public half of the first.
                    c.origen.raiz().escribir(
                        u"manifest_mac.txt.minisig"_qs,
                        c.segunda->firmar(c.origen.raiz().leer(u"manifest_mac.txt"_qs)));
                },
                [](const Comprobacion& c) {
                    return u"problema: "_qs + c.enOrigen(u"manifest_mac.txt.minisig"_qs);
                }}),
    [](const testing::TestParamInfo<Defecto>& info) { return std::string(info.param.nombre); });

// Shows what separates the two forms: the quick one compares sizes and accepts this object, the
// full one hashes its content.
TEST_F(Comprobacion, UnByteCambiadoPasaLaRapidaYLoNombraLaCompleta) {
    QByteArray cambiado = grande;
    // Flipping the lowest bit always gives a different byte and keeps the length, so the size
    // can't give the change away.
    cambiado[700'000] = char(cambiado[700'000] ^ 1);
    reemplazar(espejo.raiz().ruta(objeto(grande)), cambiado);

    const Salida rapida = comprobar();
    EXPECT_EQ(rapida.codigo, 0) << rapida.todo().toStdString();

    const Salida completa = comprobar({QStringLiteral("--completo")});
    EXPECT_EQ(completa.codigo, 1) << completa.todo().toStdString();
    EXPECT_EQ(completa.problemas(),
              QStringList{u"problema: "_qs + enEspejo(objeto(grande) + u" (pack/root.pck)"_qs) +
                          u"su contenido no es el del manifiesto (otro SHA-256)"_qs});
}

// Takes one unchanged manifest through four states of its signature: fresh, too old, dated ahead
// and missing. Each step overwrites or removes the signature left by the one before, so their
// order matters.
TEST_F(Comprobacion, SinFirmaCaducadaOFuturaComoLaVeElLauncher) {
    const Salida caducada = comprobar({QStringLiteral("--caducidad"), QStringLiteral("1")});
    EXPECT_EQ(caducada.codigo, 0) << "signed a moment ago" << caducada.todo().toStdString();

    // The time comes from the signed comment, in seconds since the Unix epoch, and not from the
    // file's own date. This one lies far more than 30 days back.
    origen.raiz().escribir(
        QStringLiteral("manifest_mac.txt.minisig"),
        primera->firmar(origen.raiz().leer(QStringLiteral("manifest_mac.txt")), Firmado::previoHash,
                        QStringLiteral("timestamp:1000000000\tfile:manifest_mac.txt")));
    const Salida vieja = comprobar({QStringLiteral("--caducidad"), QStringLiteral("30")});
    EXPECT_EQ(vieja.codigo, 1);
    EXPECT_EQ(vieja.problemas(),
              QStringList{u"problema: "_qs + enOrigen(u"manifest_mac.txt.minisig"_qs) +
                          u"La firma del manifiesto ha caducado: tiene más de 30 días."_qs});

    // A time still to come is a warning and not a problem, so the exit code remains 0.
    origen.raiz().escribir(
        QStringLiteral("manifest_mac.txt.minisig"),
        primera->firmar(origen.raiz().leer(QStringLiteral("manifest_mac.txt")), Firmado::previoHash,
                        QStringLiteral("timestamp:4102444800\tfile:manifest_mac.txt")));
    const Salida futura = comprobar();
    EXPECT_EQ(futura.codigo, 0) << "players accept it" << futura.todo().toStdString();
    const QStringList avisos = futura.lineas.filter(QRegularExpression(u"^aviso: "_qs));
    ASSERT_EQ(avisos.size(), 1) << futura.todo().toStdString();
    EXPECT_TRUE(avisos[0].startsWith(u"aviso: "_qs + enOrigen(u"manifest_mac.txt.minisig"_qs) +
                                     u"la firma lleva una fecha "_qs));

    QFile::remove(origen.raiz().ruta(QStringLiteral("manifest_mac.txt.minisig")));
    const Salida sinFirma = comprobar();
    EXPECT_EQ(sinFirma.codigo, 1);
    EXPECT_EQ(sinFirma.problemas(),
              QStringList{u"problema: "_qs + enOrigen(u"manifest_mac.txt.minisig"_qs) +
                          u"falta (el servidor respondió 404)"_qs});
}

/// The origin with the given directives instead of the README's headers: objects and manifest
/// then carry no Cache-Control.
class ServidorDistinto : public Comprobacion {
protected:
    // Checks one server with no mirror, so all the findings belong to that source.
    Salida comprobarEn(const ServidorNginx& servidor) const {
        return herramienta(conClave({QStringLiteral("--comprobar"), servidor.url().toString()}));
    }
};

TEST_F(ServidorDistinto, UnServidorQueRechazaHeadSeMidePorRangos) {
    // Every HEAD gets a 405, so sizes have to come from another request: a GET for bytes 0-0,
    // whose Content-Range carries the total after the slash.
    ServidorNginx sinHead({}, QStringLiteral("if ($request_method = HEAD) { return 405; }"));
    ASSERT_TRUE(sinHead.enMarcha()) << sinHead.registro().toStdString();
    publicar(sinHead, QStringLiteral("7.1"), juego);

    const Salida salida = comprobarEn(sinHead);

    // Only the cache headers are missing; sizes and ranges came from one-byte ranges.
    EXPECT_EQ(salida.codigo, 0) << salida.todo().toStdString();
    EXPECT_TRUE(salida.problemas().isEmpty()) << salida.todo().toStdString();
    const QList<QByteArray> accesos = sinHead.accesos();
    // One such request for each of the three files in juego. The log was read before the second
    // run below, which would add more.
    EXPECT_EQ(empiezanPor(accesos, "206 bytes=0-0 /objetos/"), 3)
        << accesos.join('\n').toStdString();
    // Shows that the size is really read from the range answer, and not taken as right because
    // HEAD failed.
    reemplazar(sinHead.raiz().ruta(objeto("texto del juego")), "texto");
    EXPECT_TRUE(comprobarEn(sinHead).todo().contains(u"tiene 5 bytes y el manifiesto dice 15"_qs));
}

TEST_F(ServidorDistinto, UnServidorSinRangosSeNombraUnaVezYAvisaDeLasCabeceras) {
    // With max_ranges at 0 nginx ignores the Range header and sends the whole file with a 200
    // instead of a 206.
    ServidorNginx sinRangos({}, QStringLiteral("max_ranges 0;"));
    ASSERT_TRUE(sinRangos.enMarcha()) << sinRangos.registro().toStdString();
    publicar(sinRangos, QStringLiteral("7.1"), juego);

    const Salida salida = comprobarEn(sinRangos);

    EXPECT_EQ(salida.codigo, 1) << salida.todo().toStdString();
    // All three objects fail in the same way, yet they share one line: it names one file and
    // counts the other 2.
    ASSERT_EQ(salida.problemas().size(), 1) << salida.todo().toStdString();
    EXPECT_TRUE(salida.problemas()[0].contains(
        u" en "_qs + sinRangos.url().toString() +
        u": no responde rangos de bytes (respondió 200 a una petición de rango)"_qs))
        << salida.problemas()[0].toStdString();
    EXPECT_TRUE(salida.problemas()[0].contains(u"también otros 2 archivos"_qs));
    // Without the README's headers: the manifest and its signature may be kept, the objects not
    // for long.
    const QStringList avisos = salida.lineas.filter(QRegularExpression(u"^aviso: "_qs));
    // One warning each for the manifest and the signature, and a single one for all the objects.
    ASSERT_EQ(avisos.size(), 3) << salida.todo().toStdString();
    EXPECT_TRUE(avisos[0].startsWith(u"aviso: manifest_mac.txt en "_qs));
    EXPECT_TRUE(avisos[1].startsWith(u"aviso: manifest_mac.txt.minisig en "_qs));
    EXPECT_TRUE(avisos[2].contains(u"sin una vida larga en caché (sin Cache-Control)"_qs));
}

TEST_F(ServidorDistinto, UnaCacheQueGuardaElManifiestoViejoSeNombra) {
    // An origin that says nothing of caching: varnish keeps everything for its default minutes.
    ServidorNginx llano;
    ASSERT_TRUE(llano.enMarcha()) << llano.registro().toStdString();
    // The edge fetches from the plain server. The checks below address the edge, while publicar
    // writes behind it.
    ServidorVarnish borde(llano.puerto());
    ASSERT_TRUE(borde.enMarcha()) << borde.registro().toStdString();
    publicar(llano, QStringLiteral("7.1"), juego);
    const QStringList argumentos =
        conClave({QStringLiteral("--comprobar"), borde.url().toString()});
    // This first run also fills the edge's cache with the 7.1 manifest and signature, which the
    // second run depends on. The local name hides the fixture's key, but publicar is a member and
    // still signs with that key.
    const Salida primera = herramienta(argumentos);
    EXPECT_EQ(primera.codigo, 0) << primera.todo().toStdString();

    // Publishes into the same root without removing anything, so the 7.1 objects are still there.
    // The edge's old manifest and signature also match each other, which leaves their age as the
    // one thing to report.
    publicar(llano, QStringLiteral("7.2"),
             {{QStringLiteral("pack/root.pck"), aleatorio(1'500'000, 8)},
              {QStringLiteral("datos/ñandú.txt"), "texto nuevo"}});
    const Salida segunda = herramienta(argumentos);

    EXPECT_EQ(segunda.codigo, 1) << segunda.todo().toStdString();
    const QString viejo = u" en "_qs + borde.url().toString() +
                          u": la caché sirve una copia vieja: el origen ya publica otra"_qs;
    EXPECT_EQ(segunda.problemas(), (QStringList{u"problema: manifest_mac.txt"_qs + viejo,
                                                u"problema: manifest_mac.txt.minisig"_qs + viejo}))
        << segunda.todo().toStdString();
    // The version in the summary is that of the copy the edge served, not the one just published.
    EXPECT_TRUE(segunda.lineas.back().startsWith(u"La publicación 7.1 no está completa"_qs));
}

// Wrong usage has its own exit code, apart from 1 for a release with problems.
TEST(ComprobacionUso, UnUsoEquivocadoTerminaCon2) {
    // Port 1 has no server in these tests, and reaching for it would end in 1. A 2 therefore shows
    // that the arguments were rejected first.
    const std::vector<QStringList> casos = {
        {QStringLiteral("--comprobar"), QStringLiteral("no-es-una-url")},
        {QStringLiteral("--comprobar"), QStringLiteral("http://127.0.0.1:1/"),
         QStringLiteral("carpeta")},
        {QStringLiteral("--comprobar"), QStringLiteral("http://127.0.0.1:1/"),
         QStringLiteral("--clave"), QStringLiteral("RWnoesunaclave")},
        {QStringLiteral("--comprobar"), QStringLiteral("http://127.0.0.1:1/"),
         QStringLiteral("--espejo"), QStringLiteral("espejo")},
        {QStringLiteral("--comprobar"), QStringLiteral("http://127.0.0.1:1/"),
         QStringLiteral("--caducidad"), QStringLiteral("mucho")},
        {QStringLiteral("--comprobar"), QStringLiteral("http://127.0.0.1:1/"),
         QStringLiteral("--version"), QStringLiteral("1")},
        {QStringLiteral("--json"), QStringLiteral("a"), QStringLiteral("b")},
    };
    for (const QStringList& argumentos : casos) {
        SCOPED_TRACE(argumentos.join(u' ').toStdString());
        const Salida salida = herramienta(argumentos);
        EXPECT_EQ(salida.codigo, 2) << salida.todo().toStdString();
        // Standard output stays empty, so a program reading it never takes a usage error for a
        // result; the single line goes to standard error.
        EXPECT_TRUE(salida.lineas.isEmpty());
        EXPECT_EQ(salida.error.count(u'\n'), 1) << salida.error.toStdString();
    }
}

// Without a manifest there is no list of files to go through, so the refused connection is
// reported once. The closing line says the check couldn't be made, rather than calling the release
// incomplete.
TEST(ComprobacionUso, UnServidorQueNoRespondeTerminaCon1SinPreguntarCadaArchivo) {
    const Salida salida =
        herramienta({QStringLiteral("--comprobar"), QStringLiteral("http://127.0.0.1:1/")});
    EXPECT_EQ(salida.codigo, 1);
    EXPECT_EQ(
        salida.lineas,
        (QStringList{u"problema: manifest_mac.txt en http://127.0.0.1:1/: Conexión rechazada"_qs,
                     u"No se pudo comprobar la publicación: 1 problema, 0 avisos."_qs}));
}

} // namespace
