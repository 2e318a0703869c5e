/*
 * Feeds manifest texts to leerManifiesto and compares the version and entries it returns, or the
 * message of the ErrorLauncher it throws. Lines are built from tab-separated fields: hash, size,
 * mark, local path and an optional remote path. Lines that are no entries are skipped, odd sizes
 * and marks get plain values, but one unacceptable path rejects the whole manifest and is quoted
 * in the message. Most tests are tables of cases, each traced by name or text so that a failure
 * shows which one broke.
 */
#include "base/error.h"
#include "update/manifiesto.h"

#include <gtest/gtest.h>

namespace {

// Any text serves as a hash here, since the reader stores the field without checking it.
const QString hashA = QString(64, 'a');

// Builds one line with its line break; leaving out the fifth field gives an entry without a remote
// path of its own.
QString linea(const QStringList& campos) {
    return campos.join('\t') + '\n';
}

// The expected entry. Without a remote path it takes the local one, as the reader does.
Entrada entrada(qint64 size, bool soloSiFalta, QString ruta, QString remota = {}) {
    return Entrada{hashA, size, soloSiFalta, ruta, remota.isEmpty() ? ruta : remota};
}

TEST(LeerManifiesto, CrlfSeLeeIgualQueLf) {
    const QString lf = "#version\t1.2\n" + linea({hashA, "10", "", "a.pck"}) +
                       linea({hashA, "20", "s", "b/c.pck", "remoto/c.pck"});
    QString crlf = lf;
    // Changes each line ending and nothing else. A carriage return left behind would show up in
    // the version or in the last path of a line.
    crlf.replace("\n", "\r\n");
    const Manifiesto deLf = leerManifiesto(lf);
    const Manifiesto deCrlf = leerManifiesto(crlf);
    EXPECT_EQ(deCrlf.version, "1.2");
    EXPECT_EQ(deCrlf.entradas, deLf.entradas);
    EXPECT_EQ(deLf.entradas, (QList<Entrada>{entrada(10, false, "a.pck"),
                                             entrada(20, true, "b/c.pck", "remoto/c.pck")}));
}

TEST(LeerManifiesto, LineaDeVersion) {
    const QString cuerpo = linea({hashA, "1", "", "a"});
    // The body supplies one valid entry, because a manifest without entries is an error and would
    // hide the version.
    const struct {
        const char* nombre;
        QString cabecera;
        QString version;
    } casos[] = {
        {"sinVersion", "", "sin-version"},
        {"blancosRecortados", "#version\t  2.0 \u00a0\n", "2.0"},
        {"valorVacio", "#version\t\n", ""},
        {"camposDeMasIgnorados", "#version\t3\tx\n", "3"},
        {"sinTabulador", "#version 4\n", "sin-version"},
        {"mayusculasEsComentario", "#VERSION\t5\n", "sin-version"},
        {"laUltimaGana", "#version\t1\n#version\t2\n", "2"},
    };
    // No version line gives "sin-version", while an empty value stays empty. The tab is required,
    // the word is case-sensitive, blanks around the value go, U+00A0 included, and the last line
    // wins.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(leerManifiesto(caso.cabecera + cuerpo).version, caso.version);
    }
    // The version may also follow the entries and end the text without a line break.
    EXPECT_EQ(leerManifiesto(cuerpo + "#version\t9").version, "9");
}

TEST(LeerManifiesto, CamposDeTamanoYMarca) {
    // A size that is no whole number in range becomes 0 without dropping the entry, as with "12 "
    // or the twenty nines, which exceed qint64. Signs are accepted, so "-5" stays -5. Only the
    // exact text "s" sets the mark.
    const struct {
        const char* size;
        const char* marca;
        qint64 esperadoSize;
        bool soloSiFalta;
    } casos[] = {
        {"12", "s", 12, true},
        {"+12", "S", 12, false},
        {"-5", "si", -5, false},
        {"12 ", "", 0, false},
        {"1e6", " s", 0, false},
        {"", "s ", 0, false},
        {"99999999999999999999", "s", 0, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.size) + "|" + caso.marca);
        const auto entradas = leerManifiesto(linea({hashA, caso.size, caso.marca, "x"})).entradas;
        // Fatal, because the next lines index the list.
        ASSERT_EQ(entradas.size(), 1);
        EXPECT_EQ(entradas[0].size, caso.esperadoSize);
        EXPECT_EQ(entradas[0].soloSiFalta, caso.soloSiFalta);
    }
}

TEST(LeerManifiesto, LineasQueNoSonEntradasSeSaltan) {
    // The comment line has four fields, so only its leading # keeps it from being an entry. The
    // line with three fields is skipped, and the one with six is read without its sixth.
    const QString texto = "\n# comentario\t1\t2\t3\n" + linea({hashA, "1", ""}) + "\r\n" +
                          linea({hashA, "1", "", "a", "", "extra"}) + linea({hashA, "1", "", "a"});
    const Manifiesto manifiesto = leerManifiesto(texto);
    // An identical duplicate counts once, an empty fifth field falls back to the local path.
    EXPECT_EQ(manifiesto.entradas, (QList<Entrada>{entrada(1, false, "a")}));
}

TEST(LeerManifiesto, HashSeGuardaTalCual) {
    // Neither the case nor the final blank is normalised, so whoever compares hashes gets the
    // field as it was sent.
    const QString mayusculas = hashA.toUpper() + ' ';
    EXPECT_EQ(leerManifiesto(linea({mayusculas, "1", "", "a"})).entradas[0].hash, mayusculas);
}

// Returns the error's message, or a marker that matches no expected message when nothing is
// thrown. Exceptions of another type pass through and fail the test.
QString mensajeDe(const QString& texto) {
    try {
        leerManifiesto(texto);
    } catch (const ErrorLauncher& error) {
        return error.mensaje();
    }
    return "(sin error)";
}

TEST(LeerManifiesto, RutasQueSalenDeLaCarpetaInvalidanTodo) {
    // Put before and after each bad line, to show that valid entries around it do not save the
    // manifest. Its repetition is harmless, because identical entries count once.
    const QString buena = linea({hashA, "1", "", "bien.pck"});
    // Two dots in a row are refused wherever they stand, even in "a..b", which climbs nowhere. The
    // rule covers the remote path too, and the message quotes whichever field broke it.
    const struct {
        QString linea;
        QString campo;
    } casos[] = {
        {linea({hashA, "1", "", "/etc/passwd"}), "/etc/passwd"},
        {linea({hashA, "1", "", "../fuera"}), "../fuera"},
        {linea({hashA, "1", "", "a/../../b"}), "a/../../b"},
        {linea({hashA, "1", "", "a..b"}), "a..b"},
        {linea({hashA, "1", "", "ok", "x/../y"}), "x/../y"},
        {linea({hashA, "1", "", "ok", "/abs"}), "/abs"},
        // A local path that names no file below the data folder.
        {linea({hashA, "1", "", ""}), ""},
        {linea({hashA, "1", "", "."}), "."},
        {linea({hashA, "1", "", "./"}), "./"},
        {linea({hashA, "1", "", "./."}), "./."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.linea.toStdString());
        EXPECT_EQ(mensajeDe(buena + caso.linea + buena), "Manifiesto no válido: " + caso.campo);
    }
}

TEST(LeerManifiesto, FormasDeRuta) {
    // Made from a QChar, because a NUL inside a plain literal would end the string there.
    const QString nul(QChar(0));
    // A path that ends in a slash or in a dot step names a folder and is refused, while a dot step
    // in the middle is fine and stays as written. Control characters are refused in both paths.
    // One literal is split after \x01 because the hex escape would otherwise swallow the b.
    const struct {
        const char* nombre;
        // The local path and, when there is a second element, the remote one.
        QStringList campos;
        // Empty when the manifest is valid; then the entry's remote path.
        QString invalido;
        QString remota;
    } casos[] = {
        {"carpetaConBarraFinal", {"datos/"}, "datos/", {}},
        {"carpetaConPasoPunto", {"a/b/."}, "a/b/.", {}},
        {"soloBarraFinalTrasPunto", {"a/./"}, "a/./", {}},
        {"puntoEnMedioNombraArchivo", {"a/./b"}, {}, "a/./b"},
        {"nombreQueEmpiezaConPunto", {"a/.oculto"}, {}, "a/.oculto"},
        {"tilde", {"datos/ñ.pck"}, {}, "datos/ñ.pck"},
        {"control01",
         {"a\x01"
          "b"},
         "a\x01"
         "b",
         {}},
        {"control1F", {"a\x1f"}, "a\x1f", {}},
        {"suprimir7F", {"\x7f"}, "\x7f", {}},
        {"retornoDentroDeLaRuta", {"a\rb", "r"}, "a\rb", {}},
        {"quintoConNul", {"a", "r" + nul + "x"}, "r" + nul + "x", {}},
        {"quintoConControl", {"a", "r\x1b[2J"}, "r\x1b[2J", {}},
        // The remote path is only a source of URL pieces: empty pieces vanish there.
        {"quintoConBarraFinal", {"a", "r/"}, {}, "r/"},
        {"quintoConBarrasDobles", {"a", "r//s"}, {}, "r//s"},
    };
    // An empty invalido means a valid case, so a rejected empty path cannot be expressed in this
    // table; the test of paths leaving the folder covers it.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const QString texto = linea(QStringList{hashA, "1", ""} + caso.campos);
        if (caso.invalido.isEmpty())
            EXPECT_EQ(leerManifiesto(texto).entradas.at(0).remota, caso.remota);
        else
            EXPECT_EQ(mensajeDe(texto), "Manifiesto no válido: " + caso.invalido);
    }
}

TEST(LeerManifiesto, UnNulEnLaRutaAbriaOtroArchivo) {
    // "a\0b" was opened as "a", overwriting that file, and the message ended at the NUL.
    const QString ruta = QString("a") + QChar(0) + "b";
    QString mensaje;
    try {
        // The first line is valid alone. If the second path were cut at its NUL, both lines would
        // name the same file and pass as a harmless duplicate.
        leerManifiesto(linea({hashA, "1", "", "a"}) + linea({hashA, "1", "", ruta}));
    } catch (const std::exception& error) {
        // The text the update run shows, as it takes it from any failure.
        mensaje = descripcion(error);
    }
    EXPECT_EQ(mensaje, "Manifiesto no válido: " + ruta);
    // The underscore takes the place of the NUL, so the lengths agree only if the message goes on
    // past it; cut there, it would be two characters shorter.
    EXPECT_EQ(mensaje.size(), QString("Manifiesto no válido: a_b").size());
}

TEST(LeerManifiesto, ArchivosDelLauncherNoSonEntradas) {
    // launcher.lock listed first replaced the lock, and launcher.cache was fetched again at
    // every run, the cache write having overwritten it.
    const QString buena = linea({hashA, "1", "", "bien.pck"});
    // The launcher's own names are reserved only at the top of the data folder, in any letter
    // case, after "./" and with a further suffix. Names of partial downloads are reserved in every
    // folder. The cases marked false come close to the rule without meeting it, such as
    // "launcher.cachex".
    const struct {
        QString ruta;
        bool invalida;
    } casos[] = {
        {"launcher.cache", true},
        {"launcher.lock", true},
        {"launcher.sello", true},
        {"launcher.rechazado", true},
        {"launcher.partes", true},
        {"Launcher.LOCK", true},
        {"./launcher.cache", true},
        {"launcher.cache.Ab12Cd", true},
        {"pack/root.pck.part", true},
        {"pack/root.pck.part.sha256", true},
        {"pack/root.pck.part.bloques", true},
        {"pack/ROOT.PCK.Part", true},
        {"a.part", true},
        {"pack/launcher.cache", false},
        {"launcher.cachex", false},
        {"launcher.cfg", false},
        {"pack/root.parte", false},
        {"pack/root.part.bak", false},
        {"launcher/VELMORA", false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.ruta.toStdString());
        // The valid line comes first, so an accepted path makes two entries.
        const QString texto = buena + linea({hashA, "1", "", caso.ruta});
        if (caso.invalida)
            EXPECT_EQ(mensajeDe(texto), "Manifiesto no válido: " + caso.ruta);
        else
            EXPECT_EQ(leerManifiesto(texto).entradas.size(), 2);
    }
    // The remote path names a file on the server, not in the data folder.
    EXPECT_EQ(leerManifiesto(linea({hashA, "1", "", "a", "launcher.cache"})).entradas.size(), 1);
}

TEST(LeerManifiesto, DosEntradasDeUnArchivo) {
    // Two versions of one file were fetched over each other at every run, each run ending ready.
    const QString hashB = QString(64, 'b');
    // Two paths are one file once dot steps, doubled slashes and letter case are set aside. A
    // different hash or size is then an error that quotes the second spelling. Equal hash and size
    // keep the first entry whole, with its own mark and remote path.
    const struct {
        const char* nombre;
        QStringList primera;
        QStringList segunda;
        // Empty when valid; then the entries read.
        QString invalido;
        QList<Entrada> entradas;
    } casos[] = {
        {"otroHash", {hashA, "1", "", "a"}, {hashB, "1", "", "a"}, "a", {}},
        {"otroTamano", {hashA, "1", "", "a"}, {hashA, "2", "", "a"}, "a", {}},
        {"pasoPunto", {hashA, "1", "", "d/a"}, {hashB, "1", "", "./d/./a"}, "./d/./a", {}},
        {"barraDoble", {hashA, "1", "", "d/a"}, {hashB, "1", "", "d//a"}, "d//a", {}},
        {"mayusculas",
         {hashA, "1", "", "Pack/Root.pck"},
         {hashB, "1", "", "pack/root.PCK"},
         "pack/root.PCK",
         {}},
        {"iguales", {hashA, "1", "", "a"}, {hashA, "1", "", "a"}, {}, {entrada(1, false, "a")}},
        {"igualesConOtraForma",
         {hashA, "1", "s", "d/a", "r1"},
         {hashA, "1", "", "./D//a", "r2"},
         {},
         {entrada(1, true, "d/a", "r1")}},
        {"otroArchivo",
         {hashA, "1", "", "d/a"},
         {hashB, "1", "", "d/ab"},
         {},
         {entrada(1, false, "d/a"), Entrada{hashB, 1, false, "d/ab", "d/ab"}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // An unrelated entry stands between the two, so finding the duplicate cannot depend on the
        // lines being neighbours.
        const QString texto =
            linea(caso.primera) + linea({hashA, "5", "", "otro"}) + linea(caso.segunda);
        if (!caso.invalido.isEmpty()) {
            EXPECT_EQ(mensajeDe(texto), "Manifiesto no válido: " + caso.invalido);
            continue;
        }
        QList<Entrada> esperadas = caso.entradas;
        // The unrelated entry is second in the text, hence index 1. In "iguales" the result is a,
        // otro; in "otroArchivo" it is d/a, otro, d/ab.
        esperadas.insert(1, entrada(5, false, "otro"));
        EXPECT_EQ(leerManifiesto(texto).entradas, esperadas);
    }
}

// Values on both sides of a limit are tried: U+009F is refused and U+00A0 accepted, U+2027
// accepted and U+2028 refused, U+202E refused and U+202F accepted. Broken bytes arrive as the
// replacement character that fromUtf8 puts in their place.
TEST(LeerManifiesto, ControlesUnicodeYBytesRotos) {
    // U+0085 and U+2028 broke the headless output's lines, "pack/\u202enib.exe" read
    // "pack/exe.bin", and two different broken names decoded to one.
    const struct {
        const char* nombre;
        QString caracter;
        bool invalido;
    } casos[] = {
        {"c1Primero", QString(QChar(0x80)), true},
        {"nel", QString(QChar(0x85)), true},
        {"c1Ultimo", QString(QChar(0x9f)), true},
        {"separadorDeLinea", QString(QChar(0x2028)), true},
        {"separadorDeParrafo", QString(QChar(0x2029)), true},
        {"marcaIzquierda", QString(QChar(0x200e)), true},
        {"marcaDerecha", QString(QChar(0x200f)), true},
        {"incrustado", QString(QChar(0x202a)), true},
        {"invertido", QString(QChar(0x202e)), true},
        {"aislado", QString(QChar(0x2066)), true},
        {"finDeAislado", QString(QChar(0x2069)), true},
        {"byteRoto", QString::fromUtf8("\xff"), true},
        {"secuenciaCortada", QString::fromUtf8("\xe2\x80"), true},
        {"espacioDuro", QString(QChar(0xa0)), false},
        {"antesDeLosSeparadores", QString(QChar(0x2027)), false},
        {"trasLosInvertidos", QString(QChar(0x202f)), false},
        {"enie", QStringLiteral("ñ"), false},
        {"fueraDelPlanoBasico", QString::fromUtf8("\xf0\x9f\x8e\xae"), false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const QString ruta = "pack/a" + caso.caracter + "b";
        // Tries the character in the local path and then only in the remote one. With a single
        // field the remote path copies the local, so the same check of remota serves both.
        for (const QStringList& campos : {QStringList{ruta}, QStringList{"pack/ab", ruta}}) {
            const QString texto = linea(QStringList{hashA, "1", ""} + campos);
            if (caso.invalido)
                EXPECT_EQ(mensajeDe(texto), "Manifiesto no válido: " + ruta);
            else
                EXPECT_EQ(leerManifiesto(texto).entradas.at(0).remota, ruta);
        }
    }
}

TEST(LeerManifiesto, DemasiadasEntradasSonUnManifiestoDemasiadoGrande) {
    // Entries of other files each: one file listed twice counts once.
    const auto minima = [](qsizetype i) { return linea({"", "", "", QString::number(i, 36)}); };
    QString texto;
    // Numbers grow with i, so the last line is the longest and bounds the others. The extra one
    // leaves room for the line that goes over the limit.
    texto.reserve(minima(maximoEntradasManifiesto).size() * (maximoEntradasManifiesto + 1));
    for (qsizetype i = 0; i < maximoEntradasManifiesto; ++i)
        texto += minima(i);
    // The limit itself is still accepted; one more entry is refused, with a message about size and
    // not about a path.
    EXPECT_EQ(leerManifiesto(texto).entradas.size(), maximoEntradasManifiesto);
    EXPECT_EQ(mensajeDe(texto + minima(maximoEntradasManifiesto)),
              "El manifiesto del servidor es demasiado grande.");
}

TEST(LeerManifiesto, SinEntradasEsUnManifiestoVacio) {
    // Blank lines, a version, comments and a line with three fields add no entry, so all four
    // texts end in the same error.
    for (const QString& texto :
         {QString(), QString("\n\n"), QString("#version\t1\n# nada\n"), linea({hashA, "1", ""})}) {
        SCOPED_TRACE(texto.toStdString());
        EXPECT_EQ(mensajeDe(texto), "El manifiesto del servidor está vacío.");
    }
}

TEST(LeerManifiesto, TextoHostilNoRompeNiSeCuelga) {
    // Each path is different; repeated ones would be merged and the count would fall short of
    // 100000.
    QString entradasMuchas;
    for (int i = 0; i < 100000; ++i)
        entradasMuchas += linea({hashA, QString::number(i), "", "pack/" + QString::number(i)});
    // A single path of 1,048,576 characters: length alone does not make an entry invalid.
    const QString lineaLarga = linea({hashA, "1", "", QString(1 << 20, 'x')});
    const struct {
        const char* nombre;
        QString texto;
        qsizetype entradas;
        QString error;
    } casos[] = {
        {"lineaDeUnMiB", lineaLarga, 1, {}},
        {"bytesNulosFueraDeLasRutas",
         linea({hashA, QString(QChar(0)), QString(QChar(0)), "a"}),
         1,
         {}},
        {"soloTabuladores", QString(1000, '\t'), 0, "Manifiesto no válido: "},
        {"rutaDePuntos", linea({hashA, "1", "", ".."}), 0, "Manifiesto no válido: .."},
        {"quintoConPuntos", linea({hashA, "1", "", "a", "b/.."}), 0, "Manifiesto no válido: b/.."},
        {"barraInicial", linea({hashA, "1", "", "/x"}), 0, "Manifiesto no válido: /x"},
        {"cienMilEntradas", entradasMuchas, 100000, {}},
    };
    // The 1000 tabs make a line whose fourth field is empty, so it fails as an empty path and not
    // as a line to skip. NULs in the size and mark fields are tolerated, since neither becomes a
    // file name.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // The entry count is compared only for texts that must be accepted; a rejected one yields
        // no list at all.
        if (caso.error.isEmpty())
            EXPECT_EQ(leerManifiesto(caso.texto).entradas.size(), caso.entradas);
        else
            EXPECT_EQ(mensajeDe(caso.texto), caso.error);
    }
}

} // namespace
