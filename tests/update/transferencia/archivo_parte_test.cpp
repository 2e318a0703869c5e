/*
 * Checks how a part file tells which version its bytes belong to, and how many of them a later
 * download may keep. A version is named by an extended attribute or by a note beside the part
 * file, and bytesAprovechables weighs both against an Entrada's size and digest. The tests start
 * part files with empezarParte or write them by hand, then read back the attribute, the note and
 * the usable length. Tests that need the attribute are skipped where the file system refuses it.
 */
#include "base/plataforma.h"
#include "support/carpeta_temporal.h"
#include "support/entrada.h"
#include "support/resumen.h"
#include "update/transferencia/archivo_parte.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QByteArray contenido = "los bytes de esta versión del archivo";

/// Sets the part file's attribute to valor; false where the file system keeps no attributes.
bool nombrarEnAtributo(const QString& parte, const QByteArray& valor) {
    ArchivoAbierto abierto;
    // Both calls return 0 on success, and the attribute is tried only once the file is open.
    return abierto.abrir(parte, ArchivoAbierto::Apertura::lectura) == 0 &&
           abierto.ponerAtributo(atributoVersion, valor) == 0;
}

// Tries a real write on a probe file inside the test's own folder, because support depends on the
// file system that holds it.
bool atributosDisponibles(const CarpetaTemporal& carpeta) {
    const QString prueba = carpeta.escribir(QStringLiteral("prueba"), "x");
    return nombrarEnAtributo(prueba, "x");
}

TEST(ArchivoParte, UnaParteNuevaNombraSuVersionSinOtroArchivo) {
    CarpetaTemporal carpeta;
    if (!atributosDisponibles(carpeta))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    const QString parte = carpeta.ruta(QStringLiteral("root.pck.part"));
    // Old bytes are put there first, so that the size of 0 below shows that empezarParte emptied
    // the file.
    carpeta.escribir(QStringLiteral("root.pck.part"), "bytes de una versión anterior");
    // The padding takes the entry past bytesSinVersion; contenido alone, as the next test shows,
    // is small enough for its part file to go unnamed.
    const Entrada entrada = entradaDe(contenido + QByteArray(bytesSinVersion, 'v'));

    empezarParte(parte, entrada);

    EXPECT_EQ(QFile(parte).size(), 0);
    EXPECT_FALSE(QFile::exists(notaDe(parte)));
    EXPECT_EQ(leerAtributo(parte, atributoVersion, 128), QByteArray::fromHex(entrada.hash.toUtf8()))
        << "the digest's bytes, small enough to live in the inode";
    {
        // The inner scope closes the file, so the 9 bytes are written out before
        // bytesAprovechables looks at it.
        QFile archivo(parte);
        ASSERT_TRUE(archivo.open(QIODevice::Append));
        archivo.write(contenido.left(9));
    }
    EXPECT_EQ(bytesAprovechables(parte, entrada), 9);
    // The 9 bytes would fit in this entry's 13, so it is the digest in the attribute that rules
    // them out, not the length.
    EXPECT_EQ(bytesAprovechables(parte, entradaDe("otra versión")), 0);
}

// A small file is fetched whole again after a cut: its part file names nothing, and only a
// complete one is worth its digest.
TEST(ArchivoParte, UnaParteDeUnArchivoPequenoNoNombraVersion) {
    CarpetaTemporal carpeta;
    const QString parte = carpeta.escribir(QStringLiteral("root.pck.part"), "bytes anteriores");
    const Entrada entrada = entradaDe(contenido);

    ArchivoParte empezada = empezarParte(parte, entrada);

    EXPECT_EQ(QFile(parte).size(), 0);
    EXPECT_FALSE(leerAtributo(parte, atributoVersion, 128));
    EXPECT_FALSE(QFile::exists(notaDe(parte)));
    EXPECT_FALSE(empezada.conNota());
    ASSERT_EQ(empezada.escribir(contenido.left(9)), 0);
    // 9 of 38 bytes with no version named are worth nothing; the other 29 complete the file, and
    // its digest then vouches for all 38.
    EXPECT_EQ(bytesAprovechables(parte, entrada), 0);
    ASSERT_EQ(empezada.escribir(contenido.sliced(9)), 0);
    EXPECT_EQ(bytesAprovechables(parte, entrada), contenido.size());
}

// What a part file says about its version, whoever left it: this launcher (the digest's bytes in
// the attribute) or an earlier one (its hexadecimal text in the attribute, or in the note beside
// the part file; players upgrading in place still have both).
TEST(ArchivoParte, BytesAprovechablesSegunQuienNombraLaVersion) {
    const QString esta = sha256(contenido);
    const QString otra = sha256("otra versión");
    const QByteArray estaEnBytes = QByteArray::fromHex(esta.toUtf8());
    const QByteArray otraEnBytes = QByteArray::fromHex(otra.toUtf8());
    const struct {
        const char* nombre;
        QByteArray bytes;
        // An empty attribute or note means that the row writes none.
        QByteArray atributo;
        QString nota;
        qint64 esperado;
    } casos[] = {
        {"atributo de esta versión", contenido.left(9), estaEnBytes, {}, 9},
        {"atributo de otra versión", contenido.left(9), otraEnBytes, {}, 0},
        {"atributo en texto de un launcher anterior", contenido.left(9), esta.toUtf8(), {}, 9},
        {"atributo en texto de otra versión", contenido.left(9), otra.toUtf8(), {}, 0},
        {"nota de un launcher anterior", contenido.left(9), {}, esta, 9},
        {"nota de otra versión", contenido.left(9), {}, otra, 0},
        {"el atributo manda sobre una nota vieja", contenido.left(9), estaEnBytes, otra, 9},
        {"sin nombre y a medias", contenido.left(9), {}, {}, 0},
        {"sin nombre pero completo: decide su resumen", contenido, {}, {}, contenido.size()},
        {"más largo que la entrada", contenido + "++", estaEnBytes, {}, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // A new folder for each row keeps one row's attribute or note from deciding the next.
        CarpetaTemporal carpeta;
        const QString parte = carpeta.escribir(QStringLiteral("root.pck.part"), caso.bytes);
        if (!caso.atributo.isEmpty() && !nombrarEnAtributo(parte, caso.atributo))
            GTEST_SKIP() << "this file system keeps no extended attributes";
        if (!caso.nota.isEmpty())
            carpeta.escribir(QStringLiteral("root.pck.part.sha256"), caso.nota.toUtf8());

        // The entry is the same for each row. In the last one 40 bytes exceed its 38, which gives
        // 0 although the attribute matches.
        EXPECT_EQ(bytesAprovechables(parte, entradaDe(contenido)), caso.esperado);
    }
}

TEST(ArchivoParte, DescartarQuitaLaParteYSuNota) {
    CarpetaTemporal carpeta;
    const QString parte = carpeta.escribir(QStringLiteral("root.pck.part"), "bytes");
    // The note's name is spelled out here and must agree with notaDe, or the check below would
    // look for a file that was never there.
    carpeta.escribir(QStringLiteral("root.pck.part.sha256"), sha256(contenido).toUtf8());

    descartarParte(parte);

    EXPECT_FALSE(QFile::exists(parte));
    EXPECT_FALSE(QFile::exists(notaDe(parte)));
}

} // namespace
