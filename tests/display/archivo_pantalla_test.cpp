/*
 * Checks the reading and writing of the screen settings file, byte by byte where it matters. Each
 * case writes a file in its own temporary folder, calls lineas, leer or guardarAjustesPantalla on
 * its path and compares the result or the bytes left on disk. Reading treats a missing file as
 * empty, while a failed write throws ErrorPlataforma. The same rule for finding a key matters on
 * both sides: a saved value must be the one that the next read finds.
 */
#include "base/error.h"
#include "display/archivo_pantalla.h"
#include "support/carpeta_temporal.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

const QString rutaRelativa = QStringLiteral("config/torvak.cfg");

// The line expected on disk: the name filled with blanks to 28 characters, the value and CRLF.
// leftJustified does not cut a longer name here, whereas poner does.
QByteArray clave(const char* nombre, const char* valor) {
    return QByteArray(nombre).leftJustified(28, ' ') + valor + "\r\n";
}

// The order in which keys that the file lacks are appended.
const QByteArray lineasNuevas =
    clave("WIDTH", "1280") + clave("HEIGHT", "720") + clave("WINDOWED", "1");

TEST(ArchivoPantalla, LineasSinFinesDeLinea) {
    // A final line end does not open another line, so "a\nb\n" and "a\nb" give the same two. Just
    // one CR goes with each LF: "a\r\r\n" keeps one, and a CR inside a line stays. Bytes are read
    // as Latin-1, one character each.
    const struct {
        const char* nombre;
        QByteArray contenido;
        QStringList lineas;
    } casos[] = {
        {"vacio", "", {}},
        {"lf", "a\nb\n", {"a", "b"}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"sin fin de linea", "a\nb", {"a", "b"}},
        {"tres saltos", "\n\n\n", {"", "", ""}},
        {"un solo cr quitado", "a\r\r\nb\rc\n", {"a\r", "b\rc"}},
        {"latin1", "a\xf1o\n", {QStringLiteral("a\u00f1o")}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal carpeta;
        EXPECT_EQ(lineas(carpeta.escribir(rutaRelativa, caso.contenido)), caso.lineas);
    }
    CarpetaTemporal carpeta;
    // Neither a missing file nor a folder in its place is an error: both give no lines.
    EXPECT_TRUE(lineas(carpeta.ruta(rutaRelativa)).isEmpty());
    EXPECT_TRUE(lineas(carpeta.ruta()).isEmpty());
}

TEST(ArchivoPantalla, LeerPrimerValorEnteroDeLaClave) {
    // The key matches in any case, with blanks or tabs around it, and its value is the next word,
    // which must be a whole number. A line that fails is passed over: "WIDTH = 1280" yields
    // nothing and the search goes on to 1024. The byte 0xA0 does not separate words; its literal
    // is split because the digits after it would otherwise join the hex escape.
    const struct {
        const char* contenido;
        const char* clave;
        qint64 valor;
    } casos[] = {
        {"width\t1280\n", "WIDTH", 1280},
        {"  WIDTH \t 1280  \r\n", "WIDTH", 1280},
        {"WIDTH = 1280\n", "WIDTH", -1},
        {"WIDTH = 1280\nWIDTH 1024\n", "WIDTH", 1024},
        {"WIDTH 1280px\n", "WIDTH", -1},
        {"WIDTH 1280 60\n", "WIDTH", 1280},
        {"WIDTH 800\nWIDTH 1024\n", "WIDTH", 800},
        {"WIDTH abc\nWIDTH 1024\n", "WIDTH", 1024},
        {"WINDOWED 2\n", "WINDOWED", 2},
        {"WIDTH -5\n", "WIDTH", -5},
        {"WIDTH +7", "WIDTH", 7},
        {"WIDTH\n", "WIDTH", -1},
        {"WIDTHS 1280\n", "WIDTH", -1},
        {"WIDTH\xa0"
         "1280\n",
         "WIDTH", -1},
        {"WIDTH 99999999999999999999\n", "WIDTH", -1},
        {"HEIGHT 720\n", "WIDTH", -1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.contenido);
        CarpetaTemporal carpeta;
        const QString ruta = carpeta.escribir(rutaRelativa, caso.contenido);
        EXPECT_EQ(leer(ruta, QString::fromLatin1(caso.clave), -1), caso.valor);
    }
    CarpetaTemporal carpeta;
    EXPECT_EQ(leer(carpeta.ruta(rutaRelativa), u"WIDTH", 1024), 1024);
}

TEST(ArchivoPantalla, LeerVuelveALeerElArchivo) {
    CarpetaTemporal carpeta;
    const QString ruta = carpeta.escribir(rutaRelativa, "WIDTH 800\n");
    EXPECT_EQ(leer(ruta, u"WIDTH", 0), 800);
    // Rewrites the file under the same path; a value remembered from the first read would still
    // give 800.
    carpeta.escribir(rutaRelativa, "WIDTH 1024\n");
    EXPECT_EQ(leer(ruta, u"WIDTH", 0), 1024);
}

TEST(ArchivoPantalla, GuardarCambiaSoloLasTresClavesByteAByte) {
    // For each key the first line that starts with it is replaced where it stands, even if its
    // value was unreadable; later duplicates stay. With "WIDTH abc" and "WIDTH 1024" the first
    // becomes 1280, which leer then finds before 1024. Missing keys go at the end, and every line
    // ends in CRLF. Other lines keep their bytes, in Latin-1 or UTF-8, since each byte maps to one
    // character and back.
    const struct {
        const char* nombre;
        std::optional<QByteArray> antes;
        QByteArray despues;
    } casos[] = {
        {"sin archivo", std::nullopt, lineasNuevas},
        {"crlf en su sitio",
         "# Torvak\r\nSOUND 1\r\nwidth 800\r\nHEIGHT\t600\r\nwindowed 0\r\nNAME x y\r\n",
         "# Torvak\r\nSOUND 1\r\n" + clave("WIDTH", "1280") + clave("HEIGHT", "720") +
             clave("WINDOWED", "1") + "NAME x y\r\n"},
        {"ultima linea sin fin", "SOUND 1\nMUSIC 0", "SOUND 1\r\nMUSIC 0\r\n" + lineasNuevas},
        {"igual no es valor", "WIDTH = 1280\n",
         clave("WIDTH", "1280") + clave("HEIGHT", "720") + clave("WINDOWED", "1")},
        {"unidad pegada", "A 1\nWIDTH 1280px\nB 2\n",
         "A 1\r\n" + clave("WIDTH", "1280") + "B 2\r\n" + clave("HEIGHT", "720") +
             clave("WINDOWED", "1")},
        {"clave sola", "WINDOWED\n",
         clave("WINDOWED", "1") + clave("WIDTH", "1280") + clave("HEIGHT", "720")},
        {"dos lineas WIDTH", "WIDTH 800\nWIDTH 1024\n",
         clave("WIDTH", "1280") + "WIDTH 1024\r\n" + clave("HEIGHT", "720") +
             clave("WINDOWED", "1")},
        {"abc y luego 1024", "WIDTH abc\nWIDTH 1024\n",
         clave("WIDTH", "1280") + "WIDTH 1024\r\n" + clave("HEIGHT", "720") +
             clave("WINDOWED", "1")},
        {"comentarios latin1 y utf8", "# a\xf1o\n# a\xc3\xb1o\r\n",
         "# a\xf1o\r\n# a\xc3\xb1o\r\n" + lineasNuevas},
        {"tres saltos", "\n\n\n", "\r\n\r\n\r\n" + lineasNuevas},
        {"cr dentro de la linea", "A\rB\r\r\n", "A\rB\r\r\n" + lineasNuevas},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal carpeta;
        // With nullopt nothing is written beforehand, so saving has to create the file.
        if (caso.antes)
            carpeta.escribir(rutaRelativa, *caso.antes);
        guardarAjustesPantalla(carpeta.ruta(rutaRelativa), 1280, 720, ModoPantalla::ventana);
        EXPECT_EQ(carpeta.leer(rutaRelativa), caso.despues);
    }
}

TEST(ArchivoPantalla, GuardarPantallaCompletaYCarpetasIntermedias) {
    CarpetaTemporal carpeta;
    // No folder of this path has been made by the test: saving has to create both levels.
    const QString ruta = carpeta.ruta(QStringLiteral("VELMORA/config/torvak.cfg"));
    guardarAjustesPantalla(ruta, 1440, 900, ModoPantalla::completa);
    EXPECT_EQ(carpeta.leer(QStringLiteral("VELMORA/config/torvak.cfg")),
              clave("WIDTH", "1440") + clave("HEIGHT", "900") + clave("WINDOWED", "0"));
}

TEST(ArchivoPantalla, PonerRellenaLaClaveA28Caracteres) {
    // The existing line is replaced in place, and its key takes the case of the one passed in.
    QStringList lineas = {QStringLiteral("width 1")};
    poner(lineas, QStringLiteral("WIDTH"), QStringLiteral("1280"));
    // A longer key is cut to 28 characters, which leaves no blank before the value: "VEINTIOC5".
    poner(lineas, QStringLiteral("UNA_CLAVE_DE_MAS_DE_VEINTIOCHO_LETRAS"), QStringLiteral("5"));
    EXPECT_EQ(lineas, QStringList({QStringLiteral("WIDTH                       1280"),
                                   QStringLiteral("UNA_CLAVE_DE_MAS_DE_VEINTIOC5")}));
}

TEST(ArchivoPantalla, FallosConLaDescripcionDelSistema) {
    CarpetaTemporal carpeta;
    // A file named like the folder makes creating the folder fail.
    carpeta.escribir(QStringLiteral("config"), "no soy una carpeta");
    try {
        guardarAjustesPantalla(carpeta.ruta(rutaRelativa), 1280, 720, ModoPantalla::ventana);
        // Reached only if saving returns without throwing.
        ADD_FAILURE() << "a file in place of the folder was not reported";
    } catch (const ErrorPlataforma& error) {
        // The system's text for ENOTDIR, in Spanish.
        EXPECT_EQ(descripcion(error), QStringLiteral("No es un directorio"));
    }
    // The file in the way must survive the failed attempt.
    EXPECT_EQ(carpeta.leer(QStringLiteral("config")), "no soy una carpeta");

    CarpetaTemporal otra;
    // mkpath makes the last part a folder too, so here the parent folder is fine and the failure
    // comes from the file itself.
    QDir(otra.ruta()).mkpath(rutaRelativa);
    try {
        guardarAjustesPantalla(otra.ruta(rutaRelativa), 1280, 720, ModoPantalla::ventana);
        ADD_FAILURE() << "a folder in place of the file was not reported";
    } catch (const ErrorPlataforma& error) {
        EXPECT_FALSE(descripcion(error).isEmpty());
    }
}

} // namespace
