/*
 * Exercises the platform layer on the real file system: error texts, free space, whole-file-system
 * flushing, file marks, open files and their locks, folder walks and links. Where an independent
 * answer exists (QStorageInfo, strerror, marcaArchivo), the result is compared with it, so the
 * expected values follow the machine. Calls that return an int give 0 or an errno value, and the
 * tests check both sides. The tests that need files build them in a temporary folder of their own,
 * so they can run in any order.
 */
#include "base/plataforma.h"
#include "support/carpeta_temporal.h"
#include "support/impresion.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {

// The errors a player can meet on the local disk read in Spanish even where the C library
// speaks English: under the C locale none of them may come out as the library's own text.
TEST(DescripcionErrno, EnEspanolAunqueLaMaquinaNoLoEste) {
    // The locale belongs to the whole process, so it is set again after the loop; otherwise later
    // tests in the same run would stay under C.
    std::setlocale(LC_ALL, "C");
    for (const int numero : {ENOTDIR, EISDIR, ENOSPC, EROFS, EACCES, EPERM, ENAMETOOLONG, EFBIG,
                             EDQUOT, EEXIST, ENOENT, EIO, EMFILE}) {
        // strerror may reuse its buffer on the next call, so the text is copied into a QString
        // before descripcionErrno runs.
        const QString ingles = QString::fromLocal8Bit(std::strerror(numero));
        SCOPED_TRACE(ingles.toStdString());
        const QString texto = descripcionErrno(numero);
        EXPECT_FALSE(texto.isEmpty());
        EXPECT_NE(texto, ingles);
    }
    std::setlocale(LC_ALL, "");
}

TEST(EspacioLibre, ElDelSistemaDeArchivosDeLaCarpeta) {
    CarpetaTemporal carpeta;
    const std::optional<qint64> libre = espacioLibre(carpeta.ruta());
    ASSERT_TRUE(libre);
    // Other processes write meanwhile: the two readings agree within a margin.
    const qint64 segunQt = QStorageInfo(carpeta.ruta()).bytesAvailable();
    EXPECT_NEAR(double(*libre), double(segunQt), 256.0 * 1024 * 1024);
    // A folder that is missing gives no value rather than zero, which keeps "unknown" apart from
    // "disk full".
    EXPECT_FALSE(espacioLibre(carpeta.ruta(QStringLiteral("no/existe"))));
}

// What the mount table says of each folder's file system decides; a folder that cannot be
// opened, or one on any other file system, makes the whole list flush file by file.
TEST(SistemasArchivos, SoloLosLocalesQueSeVacianEnteros) {
    // This list has to match the types SistemasArchivos accepts: one added only there fails here
    // on a machine whose temporary folder uses it.
    const QStringList enteros = {QStringLiteral("ext2"),  QStringLiteral("ext3"),
                                 QStringLiteral("ext4"),  QStringLiteral("xfs"),
                                 QStringLiteral("btrfs"), QStringLiteral("f2fs"),
                                 QStringLiteral("tmpfs")};
    // The expectation is worked out on the machine at hand: with the temporary folder on ext4 it
    // is true, on a type outside the list it is false.
    const auto seVacia = [&](const QString& carpeta) {
        return enteros.contains(QString::fromUtf8(QStorageInfo(carpeta).fileSystemType()));
    };
    CarpetaTemporal carpeta;
    QDir().mkpath(carpeta.ruta(QStringLiteral("otra")));
    // One unsuitable folder spoils the list: the temporary folder with /proc gives false even
    // where the temporary folder alone gives true. An empty list is false as well.
    const struct {
        const char* nombre;
        QStringList carpetas;
        bool vaciables;
    } casos[] = {
        {"temporal",
         {carpeta.ruta(), carpeta.ruta(QStringLiteral("otra"))},
         seVacia(carpeta.ruta())},
        {"memoria", {QStringLiteral("/dev/shm")}, seVacia(QStringLiteral("/dev/shm"))},
        {"proc", {QStringLiteral("/proc")}, false},
        {"una que no se vacia", {carpeta.ruta(), QStringLiteral("/proc")}, false},
        {"una que falta", {carpeta.ruta(), carpeta.ruta(QStringLiteral("no/existe"))}, false},
        {"ninguna", {}, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        SistemasArchivos sistemas(caso.carpetas);
        EXPECT_EQ(sistemas.vaciables(), caso.vaciables);
        // vaciar is called only after vaciables has said yes; the other cases end at the answer
        // itself.
        if (sistemas.vaciables()) {
            EXPECT_EQ(sistemas.vaciar(), 0);
        }
    }
}

// The reader answers as marcaArchivo does for every file, whichever folder it had open before:
// files of an open folder, of a missing one (a fresh install), below a file, and through a
// link.
TEST(LectorMarcas, LoMismoQueMarcaArchivoCarpetaACarpeta) {
    CarpetaTemporal carpeta;
    carpeta.escribir(QStringLiteral("a/uno"), "1");
    carpeta.escribir(QStringLiteral("a/dos"), "22");
    carpeta.escribir(QStringLiteral("archivo"), "x");
    ASSERT_TRUE(
        QFile::link(carpeta.ruta(QStringLiteral("a")), carpeta.ruta(QStringLiteral("enlace"))));
    // The order matters, as one reader goes through the whole list: it leaves "a" for a missing
    // folder, asks there twice, returns to "a", and ends on the path it began with. A folder kept
    // open by mistake would show as a wrong mark.
    const QStringList rutas = {
        QStringLiteral("a/uno"),      QStringLiteral("falta/uno"),   QStringLiteral("falta/dos"),
        QStringLiteral("a/dos"),      QStringLiteral("a/no"),        QStringLiteral("archivo/uno"),
        QStringLiteral("enlace/dos"), QStringLiteral("falta/a/uno"), QStringLiteral("a/uno"),
    };
    LectorMarcas lector;
    for (const QString& ruta : rutas) {
        SCOPED_TRACE(ruta.toStdString());
        const QString archivo = carpeta.ruta(ruta);
        EXPECT_EQ(lector.marca(archivo), marcaArchivo(archivo));
    }
    // Fixed answers as well, since the loop would also pass if both functions were wrong in the
    // same way.
    EXPECT_EQ(lector.marca(carpeta.ruta(QStringLiteral("a/dos"))).size, 2);
    EXPECT_FALSE(lector.marca(carpeta.ruta(QStringLiteral("falta/uno"))).existe());
}

TEST(ArchivoAbierto, CadaAperturaHaceLoQueDice) {
    using Apertura = ArchivoAbierto::Apertura;
    // A sinArchivo of 0 means that opening creates the file. Writing "X" over "antes" tells the
    // modes apart: lecturaEscritura starts at the first byte and keeps the rest, nueva empties the
    // file first, alFinal appends.
    const struct {
        Apertura apertura;
        int sinArchivo;           // the errno when the file is missing
        QByteArray trasEscribirX; // "antes" was there; empty: writing is refused
    } casos[] = {
        {Apertura::lectura, ENOENT, {}},
        {Apertura::lecturaEscritura, 0, "Xntes"},
        {Apertura::nueva, 0, "X"},
        {Apertura::alFinal, 0, "antesX"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(int(caso.apertura));
        CarpetaTemporal carpeta;
        ArchivoAbierto archivo;
        EXPECT_EQ(archivo.abrir(carpeta.ruta(QStringLiteral("falta")), caso.apertura),
                  caso.sinArchivo);
        EXPECT_EQ(archivo.abierto(), caso.sinArchivo == 0);

        const QString ruta = carpeta.escribir(QStringLiteral("archivo"), "antes");
        // The same object is opened again without cerrar, so abrir must also work on one that
        // already holds a file.
        ASSERT_EQ(archivo.abrir(ruta, caso.apertura), 0);
        const int escrito = archivo.escribir("X");
        EXPECT_EQ(escrito == 0, !caso.trasEscribirX.isEmpty()) << escrito;
        archivo.cerrar();
        EXPECT_FALSE(archivo.abierto());
        EXPECT_EQ(carpeta.leer(QStringLiteral("archivo")),
                  caso.trasEscribirX.isEmpty() ? QByteArray("antes") : caso.trasEscribirX);
    }
}

TEST(ArchivoAbierto, LeeYEscribeEnSuSitioYCambiaDeLargo) {
    CarpetaTemporal carpeta;
    const QString ruta = carpeta.escribir(QStringLiteral("archivo"), "0123456789");
    ArchivoAbierto archivo;
    ASSERT_EQ(archivo.abrir(ruta, ArchivoAbierto::Apertura::lecturaEscritura), 0);
    EXPECT_FALSE(archivo.esCarpeta());
    // Bytes 4 and 5 are replaced, giving "0123ab6789"; the three bytes from place 3 are then
    // "3ab".
    ASSERT_EQ(archivo.escribirEn("ab", 4), 0);
    char bloque[16];
    qint64 leidos = -1;
    ASSERT_EQ(archivo.leerEn(bloque, 3, 3, leidos), 0);
    EXPECT_EQ(QByteArray(bloque, leidos), "3ab");
    // Neither moved the current place.
    ASSERT_EQ(archivo.leer(bloque, sizeof bloque, leidos), 0);
    EXPECT_EQ(QByteArray(bloque, leidos), "0123ab6789");
    // The end of the file is a success with zero bytes read, not an error.
    ASSERT_EQ(archivo.leer(bloque, sizeof bloque, leidos), 0);
    EXPECT_EQ(leidos, 0);
    ASSERT_EQ(archivo.truncar(3), 0);
    EXPECT_EQ(archivo.marca().size, 3);
    EXPECT_EQ(archivo.sincronizar(), 0);
    EXPECT_EQ(carpeta.leer(QStringLiteral("archivo")), "012");

    ArchivoAbierto carpetaAbierta;
    // Opening a folder for reading succeeds, so a caller that needs a regular file has to ask
    // esCarpeta.
    ASSERT_EQ(carpetaAbierta.abrir(carpeta.ruta(), ArchivoAbierto::Apertura::lectura), 0);
    EXPECT_TRUE(carpetaAbierta.esCarpeta());
}

// The lock belongs to the open file: a second opening of the same file does not get it, and
// it is free again once the first is closed.
TEST(ArchivoAbierto, ElBloqueoEsDeUnaSolaApertura) {
    CarpetaTemporal carpeta;
    const QString ruta = carpeta.ruta(QStringLiteral("cerrojo"));
    ArchivoAbierto primero;
    ArchivoAbierto segundo;
    ASSERT_EQ(primero.abrir(ruta, ArchivoAbierto::Apertura::lecturaEscritura), 0);
    ASSERT_EQ(segundo.abrir(ruta, ArchivoAbierto::Apertura::lecturaEscritura), 0);
    EXPECT_EQ(primero.bloquear(), 0);
    // bloquear returns at once instead of waiting; a waiting lock would hang here, as this same
    // thread holds the first one.
    EXPECT_EQ(segundo.bloquear(), EWOULDBLOCK);
    // The move carries the open file and its lock along without releasing it. The moved-from
    // object is read on purpose: it must report itself closed.
    ArchivoAbierto movido = std::move(primero);
    EXPECT_FALSE(primero.abierto());
    EXPECT_EQ(segundo.bloquear(), EWOULDBLOCK);
    movido.cerrar();
    EXPECT_EQ(segundo.bloquear(), 0);
}

TEST(RecorrerCarpeta, DaLosNombresComoBytesYNoSigueEnlaces) {
    CarpetaTemporal carpeta;
    carpeta.escribir(QStringLiteral("sub/dentro"), "x");
    carpeta.escribir(QStringLiteral("uno"), "x");
    const QByteArray raiz = QFile::encodeName(carpeta.ruta());
    // QFile would take the name through UTF-8; the C library keeps its bytes.
    std::FILE* raro = std::fopen((raiz + "/no-utf8-\xff").constData(), "w");
    ASSERT_TRUE(raro);
    std::fclose(raro);
    ASSERT_TRUE(
        QFile::link(carpeta.ruta(QStringLiteral("sub")), carpeta.ruta(QStringLiteral("enlace"))));

    // A map makes the comparison independent of the order in which the system lists names.
    // "sub/dentro" must not appear, nor "." and "..": the walk covers one level.
    std::map<QByteArray, TipoEntrada> vistas;
    EXPECT_TRUE(recorrerCarpeta(
        raiz, [&](const QByteArray& nombre, TipoEntrada tipo) { vistas[nombre] = tipo; }));
    const std::map<QByteArray, TipoEntrada> esperadas{
        {"sub", TipoEntrada::carpeta},
        {"uno", TipoEntrada::otra},
        {"no-utf8-\xff", TipoEntrada::otra},
        {"enlace", TipoEntrada::otra},
    };
    EXPECT_EQ(vistas, esperadas);

    EXPECT_FALSE(recorrerCarpeta(raiz + "/falta", [](const QByteArray&, TipoEntrada) {}));
    // An exception thrown by the callback must reach the caller of recorrerCarpeta unchanged.
    EXPECT_THROW(recorrerCarpeta(raiz, [](const QByteArray&,
                                          TipoEntrada) { throw std::runtime_error("basta"); }),
                 std::runtime_error);
}

TEST(Enlazar, OtroNombreDelMismoArchivoConSusPermisos) {
    CarpetaTemporal carpeta;
    const QString origen = carpeta.escribir(QStringLiteral("origen"), "bytes");
    // Read and execute without write is unlike what a newly written file normally gets, so the
    // later comparison shows that the permissions really were copied.
    ASSERT_TRUE(QFile::setPermissions(origen, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(enlazar(origen, carpeta.ruta(QStringLiteral("enlace"))), 0);
    EXPECT_EQ(carpeta.leer(QStringLiteral("enlace")), "bytes");
    // An existing destination is refused, not replaced.
    EXPECT_EQ(enlazar(origen, carpeta.ruta(QStringLiteral("enlace"))), EEXIST);
    EXPECT_EQ(enlazar(carpeta.ruta(QStringLiteral("falta")), carpeta.ruta(QStringLiteral("otro"))),
              ENOENT);

    const QString copia = carpeta.escribir(QStringLiteral("copia"), "bytes");
    EXPECT_EQ(copiarPermisos(origen, copia), 0);
    EXPECT_EQ(QFile::permissions(copia), QFile::permissions(origen));
    // A folder is not accepted as the source of permissions for a file.
    EXPECT_EQ(copiarPermisos(carpeta.ruta(), copia), EINVAL);

    EXPECT_EQ(permiteEscribir(carpeta.ruta()), 0);
    EXPECT_EQ(permiteEscribir(carpeta.ruta(QStringLiteral("falta"))), ENOENT);
    // The copy has no write permission by now; removing it depends on the folder's permissions,
    // not on the file's.
    borrarArchivo(QFile::encodeName(copia));
    EXPECT_FALSE(QFile::exists(copia));
}

} // namespace
