/*
 * Runs the manifest tool as a separate process on temporary folders and judges it by its exit
 * code, its error output and the files it leaves. The tests expect 0 for success, 1 for a folder
 * or value that cannot go into a manifest, and 2 for wrong usage. Manifests are read back with
 * leerManifiesto, so what the tool writes is checked through the parser and not as raw text. The
 * last test needs the zsync programs and nginx: it compares the control files with those of
 * zsyncmake and has the zsync client rebuild a file over HTTP.
 */
#include "base/hex.h"
#include "support/carpeta_temporal.h"
#include "support/nginx.h"
#include "support/resumen.h"
#include "support/zsync_prueba.h"
#include "update/manifiesto.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The code starts at -1, which none of the tests expects from the tool.
struct Resultado {
    int codigo = -1;
    QString error;
};

Resultado ejecutar(const QStringList& argumentos) {
    QProcess proceso;
    proceso.start(QStringLiteral(VELMORA_MANIFIESTO), argumentos);
    // Also false when the program could not be started. ADD_FAILURE marks the test as failed but
    // goes on, because the fatal assertions cannot be used in a function that returns a value.
    if (!proceso.waitForFinished(60'000))
        ADD_FAILURE() << "the tool did not end";
    // exitCode means nothing after a crash, so a crash is reported as -1 and cannot pass for one
    // of the expected codes.
    return {proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1,
            QString::fromUtf8(proceso.readAllStandardError())};
}

// Keeps the game folder and the output folder apart, so a generated manifest does not become one
// more game file unless a test puts it there.
class Herramienta : public testing::Test {
protected:
    void SetUp() override {
        for (const auto& [ruta, contenido] : archivos)
            juego.escribir(ruta, contenido);
    }

    Manifiesto generar(const QStringList& opciones) {
        // The options go first, then the two positional arguments: the folder to describe and the
        // manifest to write.
        const Resultado resultado =
            ejecutar(opciones + QStringList{juego.ruta(), salida.ruta(QStringLiteral("m.txt"))});
        EXPECT_EQ(resultado.codigo, 0) << resultado.error.toStdString();
        return leerManifiesto(QString::fromUtf8(salida.leer(QStringLiteral("m.txt"))));
    }

    // Deliberately varied and out of order: a pack just over 3 MiB, an empty file, a hidden
    // folder, a name with blanks and one with an accent. Expected manifests are derived from this
    // list, so a file added here is covered by the tests that use it.
    const std::vector<std::pair<QString, QByteArray>> archivos = {
        {QStringLiteral("pack/root.pck"), QByteArray(3 << 20, 'r') + "fin"},
        {QStringLiteral("config/torvak.cfg"), "WIDTH=1280\n"},
        {QStringLiteral("vacío.bin"), {}},
        {QStringLiteral(".oculto/nombre con blancos"), "x"},
        {QStringLiteral("VELMORA.app/Contents/MacOS/VELMORA"), "juego"},
    };
    CarpetaTemporal juego;
    CarpetaTemporal salida;
};

TEST_F(Herramienta, ElManifiestoDescribeCadaArchivoOrdenado) {
    const Manifiesto manifiesto = generar({QStringLiteral("--version"), QStringLiteral("1.4.2")});

    EXPECT_EQ(manifiesto.version, QStringLiteral("1.4.2"));
    QList<Entrada> esperadas;
    for (const auto& [ruta, contenido] : archivos)
        esperadas.append({sha256(contenido), contenido.size(), false, ruta, ruta});
    // QString compares by code unit, so the expected order is .oculto, VELMORA.app, config, pack,
    // vacío.bin: the dot and the capitals come before the small letters.
    std::sort(esperadas.begin(), esperadas.end(),
              [](const Entrada& a, const Entrada& b) { return a.ruta < b.ruta; });
    EXPECT_EQ(manifiesto.entradas, esperadas);
}

TEST_F(Herramienta, MarcaSoloSiFaltaPorPatronYPrefijaLaRutaRemota) {
    const Manifiesto manifiesto =
        generar({QStringLiteral("--solo-si-falta"), QStringLiteral("config/*"),
                 QStringLiteral("--solo-si-falta"), QStringLiteral("*.bin"),
                 QStringLiteral("--remoto"), QStringLiteral("/juego/v2/")});

    // The version written when --version is not given.
    EXPECT_EQ(manifiesto.version, QStringLiteral("sin-version"));
    for (const Entrada& entrada : manifiesto.entradas) {
        SCOPED_TRACE(entrada.ruta.toStdString());
        EXPECT_EQ(entrada.soloSiFalta, entrada.ruta == QStringLiteral("config/torvak.cfg") ||
                                           entrada.ruta == QStringLiteral("vacío.bin"));
        // The slash at the start of the prefix is dropped and the one at the end is not doubled:
        // pack/root.pck is fetched from juego/v2/pack/root.pck, while its local path stays as it
        // was.
        EXPECT_EQ(entrada.remota, QStringLiteral("juego/v2/") + entrada.ruta);
    }
}

TEST_F(Herramienta, ElManifiestoEscritoDentroDeLaCarpetaNoSeListaASiMismo) {
    const QString dentro = juego.ruta(QStringLiteral("manifest_mac.txt"));
    // A manifest from an earlier run is already there when the tool scans the folder, so leaving
    // it out cannot depend on the file not existing yet.
    juego.escribir(QStringLiteral("manifest_mac.txt"), "anterior");

    ASSERT_EQ(ejecutar({juego.ruta(), dentro}).codigo, 0);

    const Manifiesto manifiesto = leerManifiesto(QString::fromUtf8(juego.leer("manifest_mac.txt")));
    // Five game files, not six.
    EXPECT_EQ(manifiesto.entradas.size(), qsizetype(archivos.size()));
}

TEST_F(Herramienta, RechazaLoQueElLauncherNoPuedeLeerSinEscribirNada) {
    // Each row adds one thing that must be refused, either a file in the folder or an option;
    // fields left empty add nothing.
    const struct {
        const char* caso;
        QString archivo;
        QStringList opciones;
        // A second file, for names that clash with the first.
        QString otro = {};
        // A name written as raw bytes, for names that are not UTF-8.
        QByteArray bytes = {};
    } casos[] = {
        {"a name with two dots", QStringLiteral("datos/a..b"), {}},
        {"a tab in a name", QStringLiteral("datos/a\tb"), {}},
        {"a line feed in a name", QStringLiteral("datos/a\nb"), {}},
        {"a control character in a name",
         QStringLiteral("datos/a\x1b"
                        "b"),
         {}},
        {"a C1 control in a name", QStringLiteral("datos/a\u0085b"), {}},
        {"a line separator in a name", QStringLiteral("datos/a\u2028b"), {}},
        {"a direction override in a name", QStringLiteral("datos/\u202enib.exe"), {}},
        {"a name that is not UTF-8", {}, {}, {}, "datos/a\xff"},
        {"the launcher's lock", QStringLiteral("launcher.lock"), {}},
        {"the launcher's cache in other case", QStringLiteral("Launcher.Cache"), {}},
        {"a part file", QStringLiteral("pack/root.pck.part"), {}},
        {"a part file's note", QStringLiteral("pack/root.pck.part.sha256"), {}},
        {"two names of one file with other bytes",
         QStringLiteral("datos/A.bin"),
         {},
         QStringLiteral("datos/a.bin")},
        {"a remote prefix that climbs", {}, {QStringLiteral("--remoto"), QStringLiteral("../x")}},
        {"a version with a tab", {}, {QStringLiteral("--version"), QStringLiteral("1\t2")}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // A new folder for each row, so that one row's bad file cannot cause the refusal of the
        // next.
        CarpetaTemporal carpeta;
        // A file that is acceptable by itself, so the refusal comes from what the row adds.
        carpeta.escribir(QStringLiteral("bueno.bin"), "ok");
        if (!caso.archivo.isEmpty())
            carpeta.escribir(caso.archivo, "malo");
        // A.bin holds "malo" and a.bin holds "otro": the same length, so only the bytes tell them
        // apart. This row needs a file system that distinguishes case, or both writes would reach
        // one file.
        if (!caso.otro.isEmpty())
            carpeta.escribir(caso.otro, "otro");
        if (!caso.bytes.isEmpty()) {
            // Makes the datos folder, which the open call below would not create.
            carpeta.escribir(QStringLiteral("datos/x"), "x");
            // Qt cannot name such a file: it would write U+FFFD as UTF-8.
            const QByteArray nombre = QFile::encodeName(carpeta.ruta()) + '/' + caso.bytes;
            const int descriptor = ::open(nombre.constData(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(descriptor, 0);
            ::close(descriptor);
        }
        const QString destino = salida.ruta(QStringLiteral("rechazado.txt"));

        const Resultado resultado = ejecutar(caso.opciones + QStringList{carpeta.ruta(), destino});

        // 1 and not 2: the command line is well formed, but what it asks for is refused.
        EXPECT_EQ(resultado.codigo, 1);
        EXPECT_TRUE(resultado.error.startsWith(QStringLiteral("velmora-manifiesto: ")))
            << resultado.error.toStdString();
        // The output folder is shared by all rows, so a manifest written by one would also fail
        // those after it.
        EXPECT_FALSE(salida.existe(QStringLiteral("rechazado.txt")));
    }
}

TEST(HerramientaUso, ArgumentosDeMasOFaltantesSonUnErrorDeUso) {
    // Exactly two positional arguments are required: here there are none, then three, then two
    // with an unknown option.
    EXPECT_EQ(ejecutar({}).codigo, 2);
    EXPECT_EQ(ejecutar({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}).codigo, 2);
    EXPECT_EQ(ejecutar({QStringLiteral("--desconocida"), QStringLiteral("a"), QStringLiteral("b")})
                  .codigo,
              2);
}

TEST(HerramientaUso, OpcionesDeObjetosQueNoCasanSonUnErrorDeUso) {
    CarpetaTemporal juego;
    juego.escribir(QStringLiteral("a.bin"), "a");
    CarpetaTemporal servidor;
    // Only a path: the test never creates it, so if it exists afterwards the tool made it.
    const QString dentro = juego.ruta(QStringLiteral("web"));
    const struct {
        const char* caso;
        QStringList opciones;
    } casos[] = {
        {"objects and a remote prefix",
         {QStringLiteral("--objetos"), servidor.ruta(), QStringLiteral("--remoto"),
          QStringLiteral("x")}},
        {"pruning without objects", {QStringLiteral("--podar"), QStringLiteral("2")}},
        {"pruning to nothing",
         {QStringLiteral("--objetos"), servidor.ruta(), QStringLiteral("--podar"),
          QStringLiteral("0")}},
        {"objects inside the game folder", {QStringLiteral("--objetos"), dentro}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        const QString salida = servidor.ruta(QStringLiteral("manifest_mac.txt"));

        // The positional arguments are right in every row, so code 2 can only come from the
        // options.
        EXPECT_EQ(ejecutar(caso.opciones + QStringList{juego.ruta(), salida}).codigo, 2);

        EXPECT_FALSE(QFileInfo::exists(salida));
        // The usage check has to come before the objects folder is created, not just before the
        // manifest is written.
        EXPECT_FALSE(QFileInfo::exists(dentro));
    }
}

} // namespace

TEST(HerramientaZsync, ControlesComoLosDeZsyncmakeQueZsyncLee) {
    ServidorNginx nginx;
    ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    // The folder nginx serves is the game folder itself, so control files written beside the game
    // files can be downloaded at once.
    CarpetaTemporal& juego = nginx.raiz();
    // 3145805 bytes, an odd size, so the last block is a partial one whatever power of two the
    // block size is.
    const QByteArray raiz = bytesAleatorios(3 * 1048576 + 77, 21);
    juego.escribir(QStringLiteral("pack/root.pck"), raiz);
    juego.escribir(QStringLiteral("config/torvak.cfg"), "WIDTH=1280\n");
    // From 10^8 bytes zsyncmake takes 4096-byte blocks and other checksum lengths.
    QFile grande(juego.escribir(QStringLiteral("pack/grande.pck"), "inicio"));
    // One byte over 10^8, to fall on the other side of that limit than root.pck.
    ASSERT_TRUE(grande.open(QIODevice::ReadWrite) && grande.resize(100'000'001));
    grande.close();
    CarpetaTemporal salida;
    const QStringList argumentos = {QStringLiteral("--zsync"), QStringLiteral("1M"), juego.ruta(),
                                    salida.ruta(QStringLiteral("m.txt"))};

    ASSERT_EQ(ejecutar(argumentos).codigo, 0);
    for (const QString& ruta :
         {QStringLiteral("pack/root.pck"), QStringLiteral("pack/grande.pck")}) {
        SCOPED_TRACE(ruta.toStdString());
        // Compared byte for byte with the control file that zsyncmake makes for the same file.
        EXPECT_EQ(juego.leer(ruta + QStringLiteral(".zsync")),
                  controlDeZsyncmake(juego.ruta(ruta)));
    }
    EXPECT_FALSE(juego.existe(QStringLiteral("config/torvak.cfg.zsync"))) << "below the size";
    // A second run does not publish the control files as game files.
    ASSERT_EQ(ejecutar(argumentos).codigo, 0);
    // root.pck, grande.pck and torvak.cfg; the two .zsync files left by the first run would make
    // it five.
    EXPECT_EQ(
        leerManifiesto(QString::fromUtf8(salida.leer(QStringLiteral("m.txt")))).entradas.size(), 3);

    // zsync's own client rebuilds the file from an older copy with it.
    const QString viejo = salida.escribir(
        QStringLiteral("viejo.pck"), editar(raiz, {{5000, 0, "insertado"}, {2 << 20, 4000, {}}}));
    QProcess zsync;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // With a proxy set in the environment, the request for the local nginx could be sent there
    // instead.
    entorno.remove(QStringLiteral("http_proxy"));
    zsync.setProcessEnvironment(entorno);
    // Files the client writes under relative names end up in the temporary folder.
    zsync.setWorkingDirectory(salida.ruta());
    // The client looks for known blocks at any offset of the old copy given with -i, so data
    // shifted by an edit can still be reused; what it does not find it requests from nginx.
    zsync.start(QStringLiteral("zsync"),
                {QStringLiteral("-q"), QStringLiteral("-i"), viejo, QStringLiteral("-o"),
                 salida.ruta(QStringLiteral("nuevo.pck")),
                 nginx.url().toString() + QStringLiteral("pack/root.pck.zsync")});
    ASSERT_TRUE(zsync.waitForFinished(60'000));
    EXPECT_EQ(zsync.exitCode(), 0) << zsync.readAllStandardError().toStdString();
    EXPECT_EQ(salida.leer(QStringLiteral("nuevo.pck")), raiz);
    // nginx answers a range request with 206 and a whole download with 200, so one 206 for
    // root.pck shows that the client asked for parts of it.
    bool rangos = false;
    for (const QByteArray& acceso : nginx.accesos())
        rangos = rangos || (acceso.startsWith("206 ") && acceso.endsWith("/pack/root.pck"));
    EXPECT_TRUE(rangos) << "zsync fetched only ranges of the file";
}
