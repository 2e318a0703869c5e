/*
 * Publishes a small game folder into a second folder that stands for the server, then checks what
 * lies on disk there. One helper drives the tests: it generates the entries, stores each content
 * as an object whose path derives from its hash, and registers the manifest text last. Releases
 * published by one test pile up in the same server folder, so later steps can check that objects
 * are reused, repaired or pruned. Expected object paths are put together here by hand, so a change
 * of the layout on the server shows up as a failure.
 */
#include "base/error.h"
#include "generador_manifiesto.h"
#include "objetos.h"
#include "support/carpeta_temporal.h"
#include "support/resumen.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QStringList objetosEn(const QString& servidor) {
    QStringList objetos;
    // Hidden files count too, so a leftover whose name starts with a dot would upset the expected
    // numbers.
    QDirIterator recorrido(QDir(servidor).filePath(QStringLiteral("objetos")),
                           QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (recorrido.hasNext())
        objetos.append(QDir(servidor).relativeFilePath(recorrido.next()));
    // QDirIterator promises no order; sorting lets two listings be compared directly.
    objetos.sort();
    return objetos;
}

/// One release: the entries of the game folder as objects below the server's folder.
QList<Entrada> publicar(const QString& juego, const QString& servidor, int* nuevos = nullptr) {
    PedidoManifiesto pedido{juego, QStringLiteral("1.0"), {}, {}, {}};
    // With this set, an entry's remote path is that of its object instead of the file's own path.
    pedido.objetos = true;
    const QList<Entrada> entradas = generarEntradas(pedido);
    const int escritos = publicarObjetos(juego, servidor, entradas);
    if (nuevos)
        *nuevos = escritos;
    // Registered only once the objects are in place; pruning works from these records.
    registrarPublicacion(servidor, textoManifiesto(pedido.version, entradas));
    return entradas;
}

// A content whose hash starts with "ab12" is expected at objetos/ab/ab12..., the full hash being
// repeated as the file name.
QString rutaEsperada(const QByteArray& contenido) {
    const QString hash = sha256(contenido);
    return QStringLiteral("objetos/") + hash.left(2) + u'/' + hash;
}

class Objetos : public testing::Test {
protected:
    void SetUp() override {
        juego.escribir(QStringLiteral("pack/root.pck"), QByteArray(1 << 20, 'r'));
        // Same bytes as root.pck, so the four files hold three different contents.
        juego.escribir(QStringLiteral("pack/copia.pck"), QByteArray(1 << 20, 'r'));
        juego.escribir(QStringLiteral("config/torvak.cfg"), "WIDTH=1280\n");
        juego.escribir(QStringLiteral("vacío.bin"), {});
    }

    CarpetaTemporal juego;
    CarpetaTemporal servidor;
};

TEST_F(Objetos, CadaEntradaPideElObjetoDeSuHashYElObjetoGuardaSusBytes) {
    int nuevos = 0;
    const QList<Entrada> entradas = publicar(juego.ruta(), servidor.ruta(), &nuevos);

    for (const Entrada& entrada : entradas) {
        SCOPED_TRACE(entrada.ruta.toStdString());
        const QByteArray contenido = juego.leer(entrada.ruta);
        EXPECT_EQ(entrada.remota, rutaEsperada(contenido));
        EXPECT_EQ(servidor.leer(entrada.remota), contenido);
        // No write bit may be left for anyone: an object's name is the hash of its bytes, so a
        // changed object would no longer match its name.
        EXPECT_FALSE(QFileInfo(servidor.ruta(entrada.remota)).permissions() &
                     (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    }
    // Two files of the same content share one object.
    EXPECT_EQ(nuevos, 3);
    EXPECT_EQ(objetosEn(servidor.ruta()).size(), 3);
    // Reading the text back must give equal entries, remote paths included.
    const Manifiesto leido = leerManifiesto(textoManifiesto(QStringLiteral("1.0"), entradas));
    EXPECT_EQ(leido.entradas, entradas);
}

TEST_F(Objetos, UnaSegundaPublicacionConUnArchivoCambiadoEscribeUnObjeto) {
    publicar(juego.ruta(), servidor.ruta());
    const QString anterior = servidor.ruta(rutaEsperada("WIDTH=1280\n"));
    // An unchanged time after the second release shows that the existing object was not written
    // again.
    const QDateTime hora = QFileInfo(anterior).lastModified();
    // Removed first so that the new text gets a file of its own: if the object is a hard link to
    // the game file, writing in place would reach the old object as well.
    QFile::remove(juego.ruta(QStringLiteral("config/torvak.cfg")));
    juego.escribir(QStringLiteral("config/torvak.cfg"), "WIDTH=1920\n");

    int nuevos = 0;
    publicar(juego.ruta(), servidor.ruta(), &nuevos);

    EXPECT_EQ(nuevos, 1);
    // The three objects of the first release stay and one is added.
    EXPECT_EQ(objetosEn(servidor.ruta()).size(), 4);
    EXPECT_EQ(servidor.leer(rutaEsperada("WIDTH=1920\n")), QByteArray("WIDTH=1920\n"));
    EXPECT_EQ(QFileInfo(anterior).lastModified(), hora);
}

TEST_F(Objetos, UnObjetoIncompletoSeEscribeDeNuevo) {
    const QString objeto = rutaEsperada("WIDTH=1280\n");
    // Five of the eleven bytes under the final name: finding the name taken is not enough reason
    // to skip the object.
    servidor.escribir(objeto, "WIDTH");

    publicar(juego.ruta(), servidor.ruta());

    EXPECT_EQ(servidor.leer(objeto), QByteArray("WIDTH=1280\n"));
}

TEST_F(Objetos, EnOtroSistemaDeArchivosSeCopiaEnLugarDeEnlazar) {
    struct stat shm {};
    struct stat tmp {};
    // Hard links cannot cross file systems, and differing device numbers show that there are two.
    // Without such a pair the copy cannot be tried, so the test is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(juego.ruta()), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system to publish to";
    QTemporaryDir otro(QStringLiteral("/dev/shm/velmora-objetos-XXXXXX"));
    ASSERT_TRUE(otro.isValid());

    const QList<Entrada> entradas = publicar(juego.ruta(), otro.path());

    for (const Entrada& entrada : entradas) {
        SCOPED_TRACE(entrada.ruta.toStdString());
        QFile objeto(QDir(otro.path()).filePath(entrada.remota));
        ASSERT_TRUE(objeto.open(QIODevice::ReadOnly));
        EXPECT_EQ(objeto.readAll(), juego.leer(entrada.ruta));
    }
    // Looks for temporary files left at the top of the server folder; their names start with a
    // dot, hence the Hidden filter.
    EXPECT_EQ(QDir(otro.path()).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(Objetos, PodarGuardaLosObjetosDeLasUltimasPublicaciones) {
    // Each call is one more release in which only the config file differs, so all of them share
    // the other two objects.
    const auto cambiar = [this](const QByteArray& contenido) {
        QFile::remove(juego.ruta(QStringLiteral("config/torvak.cfg")));
        juego.escribir(QStringLiteral("config/torvak.cfg"), contenido);
        publicar(juego.ruta(), servidor.ruta());
    };
    cambiar("uno");
    cambiar("dos");
    cambiar("tres");
    servidor.escribir(rutaEsperada("uno") + QStringLiteral(".zsync"), "control");
    servidor.escribir(rutaEsperada("dos") + QStringLiteral(".zsync"), "control");

    // Of the releases uno, dos and tres the last two are kept, so only the object of "uno" goes.
    // Its .zsync file goes with it but is not counted in the result.
    EXPECT_EQ(podarObjetos(servidor.ruta(), 2), 1);

    EXPECT_FALSE(servidor.existe(rutaEsperada("uno")));
    EXPECT_FALSE(servidor.existe(rutaEsperada("uno") + QStringLiteral(".zsync")));
    EXPECT_TRUE(servidor.existe(rutaEsperada("dos")));
    EXPECT_TRUE(servidor.existe(rutaEsperada("dos") + QStringLiteral(".zsync")));
    EXPECT_TRUE(servidor.existe(rutaEsperada("tres")));
    // Named by the kept releases too, so dropping the oldest must not take it away.
    EXPECT_TRUE(servidor.existe(rutaEsperada(QByteArray(1 << 20, 'r'))));
    // The record of the dropped release is deleted as well.
    EXPECT_EQ(QDir(servidor.ruta(QStringLiteral("publicaciones"))).entryList(QDir::Files).size(),
              2);
}

TEST_F(Objetos, UnRegistroIlegibleNoBorraNada) {
    publicar(juego.ruta(), servidor.ruta());
    servidor.escribir(QStringLiteral("publicaciones/99999999T999999999Z.txt"),
                      "no es un manifiesto");
    const QStringList antes = objetosEn(servidor.ruta());

    // Which objects an unreadable record needs cannot be known, so pruning has to throw before it
    // deletes the first one.
    EXPECT_THROW(podarObjetos(servidor.ruta(), 1), ErrorLauncher);

    EXPECT_EQ(objetosEn(servidor.ruta()), antes);
}

} // namespace
