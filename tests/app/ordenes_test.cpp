// The command line as a process: the informative options and the JSON lines of the headless
// mode, read back with a JSON reader.

#include "support/carpeta_temporal.h"
#include "support/juego_publicado.h"
#include "support/resumen.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// An empty prefix stands for an empty text (QString's startsWith answers false for a null one).
bool empiezaPor(const QString& texto, const QString& prefijo) {
    return prefijo.isEmpty() ? texto.isEmpty() : texto.startsWith(prefijo);
}

// Each row runs the real executable. The rows also fix which option wins: --version before --help
// prints the version, an unknown word before --help still prints the help, but --actualizar
// followed by --help is a usage error with code 2 and its text on standard error.
TEST(Ordenes, AyudaVersionYErroresDeUso) {
    const struct {
        QStringList argumentos;
        int codigo;
        // Both texts are only the expected beginning, so "uso:" accepts any longer usage message.
        // An empty one demands that nothing was printed on that stream.
        QString salida;
        QString error;
    } casos[] = {
        {{"--help"}, 0, "uso: VELMORA [--actualizar | --reparar [--json]] [--captura RUTA]\n", ""},
        {{"--version"}, 0, "VELMORA " VELMORA_VERSION "\n", ""},
        {{"--version", "--help"}, 0, "VELMORA " VELMORA_VERSION "\n", ""},
        {{"otra", "--help"}, 0, "uso: VELMORA", ""},
        {{"--actualizar", "--help"}, 2, "", "uso: VELMORA --actualizar | --reparar [--json]"},
        {{"--json", "--reparar", "--json"}, 2, "", "uso:"},
        {{"--json", "--actualizar", "--reparar"}, 2, "", "uso:"},
    };
    CarpetaTemporal datos;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.argumentos.join(u' ').toStdString());
        QProcess proceso;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // Data and state both go to the temporary folder, so the runs neither read nor change
        // those of the user running the tests.
        entorno.insert(QStringLiteral("XDG_DATA_HOME"), datos.ruta());
        entorno.insert(QStringLiteral("XDG_STATE_HOME"), datos.ruta());
        proceso.setProcessEnvironment(entorno);
        proceso.start(QStringLiteral(VELMORA_EJECUTABLE), caso.argumentos);
        ASSERT_TRUE(proceso.waitForFinished(30'000));
        EXPECT_EQ(proceso.exitCode(), caso.codigo);
        const QString salida = QString::fromUtf8(proceso.readAllStandardOutput());
        const QString error = QString::fromUtf8(proceso.readAllStandardError());
        EXPECT_TRUE(empiezaPor(salida, caso.salida)) << salida.toStdString();
        EXPECT_TRUE(empiezaPor(error, caso.error)) << error.toStdString();
    }
    // Checked once for all the rows, which share this folder: even the rejected command lines that
    // name --actualizar must leave no cache behind.
    EXPECT_FALSE(QFile::exists(datos.ruta(QStringLiteral("VELMORA/launcher.cache"))));
}

TEST(Ordenes, LaAyudaCabeEnUnaPantallaYDiceDondeEstaElRegistro) {
    CarpetaTemporal estado;
    QProcess proceso;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("XDG_STATE_HOME"), estado.ruta());
    proceso.setProcessEnvironment(entorno);
    proceso.start(QStringLiteral(VELMORA_EJECUTABLE), {QStringLiteral("--help")});
    ASSERT_TRUE(proceso.waitForFinished(30'000));
    // The output ends in a line break, so the last piece is empty. For three lines the split gives
    // four pieces: 0 and 1 are measured, 2 is the log line and 3 is the empty one.
    const QStringList lineas = QString::fromUtf8(proceso.readAllStandardOutput()).split(u'\n');
    // The log line is left out of the width limit, because its length depends on the path of the
    // temporary folder.
    for (const QString& linea : lineas.sliced(0, lineas.size() - 2))
        EXPECT_LE(linea.size(), 80) << linea.toStdString();
    EXPECT_EQ(lineas.value(lineas.size() - 2),
              "Registro para soporte: " + estado.ruta() + QStringLiteral("/VELMORA/launcher.log"));
    // The help names the log's path, but asking for help must not create its folder.
    EXPECT_FALSE(QFile::exists(estado.ruta(QStringLiteral("VELMORA"))));
}

// A capped download lasts long enough for the speed and the time left to be measured.
TEST(Ordenes, JsonUnObjetoPorLinea) {
    const QByteArray grande = aleatorio(1'500'000, 3);
    JuegoPublicado juego(
        QStringLiteral(VELMORA_MANIFIESTO),
        {{QStringLiteral("pack/root.pck"), grande}, {QStringLiteral("datos/a.txt"), "texto"}});
    ASSERT_TRUE(juego.listo()) << juego.problema().toStdString();
    CarpetaTemporal app;
    // The executable is copied to a folder of its own so that the launcher.cfg written next to it
    // applies to this run alone.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), app.ruta("VELMORA")));
    app.escribir(QStringLiteral("launcher.cfg"), juego.configuracion("limite = 1M\n"));

    const Ejecucion salida =
        juego.ejecutar(app.ruta("VELMORA"), {QStringLiteral("--actualizar"), "--json"});

    ASSERT_EQ(salida.codigo, 0) << salida.error.toStdString();
    std::vector<QJsonObject> objetos;
    for (const QString& linea : salida.lineas) {
        QJsonParseError error;
        const QJsonDocument documento = QJsonDocument::fromJson(linea.toUtf8(), &error);
        // Each line is parsed by itself, so an object spread over several lines, or two on one
        // line, would fail.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << linea.toStdString();
        ASSERT_TRUE(documento.isObject()) << linea.toStdString();
        objetos.push_back(documento.object());
    }
    // An assertion, since front() and back() below need a filled list.
    ASSERT_GE(objetos.size(), 4u);
    // The 5 is the length of "texto", the second file, which makes 1,500,005 bytes in all.
    const qint64 total = grande.size() + 5;
    const QJsonObject& primero = objetos.front();
    EXPECT_EQ(primero.value("estado").toString(), QStringLiteral("Buscando actualizaciones…"));
    // A missing key reads as undefined, for which isNull() is false: the key has to be present
    // with an explicit null while there is nothing to report.
    EXPECT_TRUE(primero.value("velocidad").isNull());
    EXPECT_TRUE(primero.value("restante").isNull());
    const QJsonObject& ultimo = objetos.back();
    EXPECT_EQ(ultimo.value("estado").toString(), QStringLiteral("¡Listo para jugar!"));
    EXPECT_EQ(ultimo.value("detalle").toString(), QStringLiteral("2 archivos actualizados."));
    EXPECT_EQ(ultimo.value("porcentaje").toInteger(), 100);
    EXPECT_EQ(ultimo.value("bytesHechos").toInteger(), total);
    EXPECT_EQ(ultimo.value("bytesTotales").toInteger(), total);

    // While downloading: bytes only grow, the speed is in bytes per second and never above the
    // cap (a busy machine may make it lower), and the time left is in seconds: 1.4 MiB at 1 MiB/s
    // is under two, a few more when the machine is busy, and about nothing at the end.
    qint64 hechos = 0;
    std::vector<qint64> restantes;
    int medidas = 0;
    for (const QJsonObject& objeto : objetos) {
        // Other states are skipped, so the limits below apply only to the transfer itself.
        if (objeto.value("estado").toString() != QStringLiteral("Descargando actualización…"))
            continue;
        SCOPED_TRACE(QJsonDocument(objeto).toJson().toStdString());
        // Equal values are accepted, as two reports may come without new bytes between them.
        EXPECT_GE(objeto.value("bytesHechos").toInteger(), hechos);
        hechos = objeto.value("bytesHechos").toInteger();
        EXPECT_EQ(objeto.value("bytesTotales").toInteger(), total);
        if (objeto.value("velocidad").isNull() || objeto.value("restante").isNull())
            continue;
        ++medidas;
        // Once a whole second of the transfer is behind the window.
        if (hechos > 1'100'000) {
            // The accepted range runs from a tenth of the cap to 30 percent above it: 104,857 to
            // 1,363,148 bytes per second. The product 1048576 * 13 still fits in an int.
            EXPECT_LE(objeto.value("velocidad").toInteger(), 1048576 * 13 / 10);
            EXPECT_GE(objeto.value("velocidad").toInteger(), 1048576 / 10);
        }
        restantes.push_back(objeto.value("restante").toInteger());
        EXPECT_GE(restantes.back(), 0);
        EXPECT_LE(restantes.back(), 10);
    }
    // Stops here if no report had both measurements, as back() on an empty vector is undefined.
    ASSERT_FALSE(restantes.empty());
    EXPECT_LE(restantes.back(), 1) << testing::PrintToString(restantes);
    // A single measurement could be a lone value at the end, so at least two reports must carry
    // both speed and time left.
    EXPECT_GE(medidas, 2);
    EXPECT_EQ(QFile(juego.instalado("pack/root.pck")).size(), grande.size());
}

} // namespace
