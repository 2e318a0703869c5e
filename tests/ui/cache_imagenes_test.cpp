// The artwork kept between window starts: what comes back from the file is what was made, and
// a file made from other artwork, another density or another build, or a damaged one, is not
// used.
#include "support/carpeta_temporal.h"
#include "ui/cache_imagenes.h"
#include "ui/imagenes.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The size is in pixels whatever the density: the ratio changes how large the image is shown, not
// how many pixels it holds.
QImage imagenDe(QColor color, QSize tamano, QImage::Format formato, qreal densidad = 1.0) {
    QImage imagen(tamano, formato);
    imagen.fill(color);
    imagen.setDevicePixelRatio(densidad);
    return imagen;
}

// Encodes in memory, so a test can write the bytes as a logo file in the artwork folder.
QByteArray png(QColor color) {
    QByteArray bytes;
    QBuffer salida(&bytes);
    salida.open(QIODevice::WriteOnly);
    imagenDe(color, {40, 10}, QImage::Format_ARGB32).save(&salida, "PNG");
    return bytes;
}

// Comparing two QImage values does not take the device pixel ratio into account, so the density of
// the background is checked on its own.
void esperarIguales(const ImagenesVista& vistas, const ImagenesVista& esperadas) {
    EXPECT_EQ(vistas.logo, esperadas.logo);
    EXPECT_EQ(vistas.logo.format(), esperadas.logo.format());
    EXPECT_EQ(vistas.fondoCompuesto, esperadas.fondoCompuesto);
    EXPECT_EQ(vistas.fondoCompuesto.format(), esperadas.fondoCompuesto.format());
    EXPECT_EQ(vistas.fondoCompuesto.devicePixelRatio(),
              esperadas.fondoCompuesto.devicePixelRatio());
}

// Goes through writing and reading with two keys of different length, since the key's length
// decides where the pixels land in the file. A missing logo has to come back as a null image
// without making the read fail.
TEST(CacheImagenes, DevuelveLoGuardadoSoloConSuClave) {
    const CarpetaTemporal base;
    const QString archivo = base.ruta(QStringLiteral("estado/imagenes.cache"));
    const struct {
        const char* caso;
        ImagenesVista imagenes;
    } casos[] = {
        {"both images",
         {imagenDe(Qt::red, {33, 7}, QImage::Format_ARGB32),
          imagenDe(Qt::blue, {21, 5}, QImage::Format_ARGB32_Premultiplied, 2.0)}},
        {"no logo", {QImage(), imagenDe(Qt::green, {8, 3}, QImage::Format_RGB32)}},
    };
    // The pixels are used where they lie in the file when they fall on 32 bits, as behind a key
    // of 32 bytes, and copied out otherwise.
    const QByteArray claves[] = {"clave", QByteArray(32, 'k')};
    for (const auto& c : casos) {
        for (const QByteArray& clave : claves) {
            SCOPED_TRACE(std::string(c.caso) + ", key of " + std::to_string(clave.size()));
            ASSERT_TRUE(cacheImagenes::escribir(archivo, clave, c.imagenes));
            const std::optional<ImagenesVista> leidas = cacheImagenes::leer(archivo, clave);
            ASSERT_TRUE(leidas);
            esperarIguales(*leidas, c.imagenes);
            // The file is intact here, so the different key is the only reason for the refusal.
            EXPECT_FALSE(cacheImagenes::leer(archivo, "otra clave"));
            // Another start replaces the file while these images are shown.
            ASSERT_TRUE(cacheImagenes::escribir(archivo, clave, {}));
            // The images already read may still rest on the old file's contents, so replacing the
            // file must leave their pixels as they were.
            esperarIguales(*leidas, c.imagenes);
        }
    }
    // A file that does not exist gives no images, which is the ordinary case of a first start.
    EXPECT_FALSE(cacheImagenes::leer(base.ruta(QStringLiteral("ninguno")), "clave"));
}

// Each case begins with the right key, so a refusal can come only from the contents. One byte too
// few and one byte too many are both refused: the length has to match exactly.
TEST(CacheImagenes, UnArchivoDanadoNoSeUsa) {
    const CarpetaTemporal base;
    const QString archivo = base.ruta(QStringLiteral("imagenes.cache"));
    ASSERT_TRUE(cacheImagenes::escribir(
        archivo, "clave",
        {imagenDe(Qt::red, {33, 7}, QImage::Format_ARGB32),
         imagenDe(Qt::blue, {21, 5}, QImage::Format_ARGB32_Premultiplied)}));
    // Taken from a file that was just written correctly, so the first three cases each differ from
    // a good file in one way.
    const QByteArray bytes = base.leer(QStringLiteral("imagenes.cache"));
    const struct {
        const char* caso;
        QByteArray contenido;
    } casos[] = {
        {"cut short", bytes.left(bytes.size() - 1)},   {"cut inside the header", bytes.left(12)},
        {"bytes after the last image", bytes + "x"},   {"empty", {}},
        {"another file", "not an image cache at all"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        base.escribir(QStringLiteral("imagenes.cache"), c.contenido);
        EXPECT_FALSE(cacheImagenes::leer(archivo, "clave"));
    }
}

// Sets up an artwork folder holding a red logo and a cache file beside it. The tests compare what
// preparar() returns with a call to prepararImagenesVista that names no cache file, which serves
// as the reference.
class ImagenesGuardadas : public testing::Test {
protected:
    ImagenesGuardadas() { base.escribir(QStringLiteral("arte/logo.png"), png(Qt::red)); }

    ImagenesVista preparar(qreal densidad = 1.0, const QByteArray& programa = "1.0") const {
        return prepararImagenesVista(carpetas, densidad, cache, programa);
    }
    QByteArray guardado() const { return base.leer(QStringLiteral("imagenes.cache")); }

    // Must stay the first member: the initialisers of carpetas and cache below call it, and
    // members are built in the order they are declared.
    CarpetaTemporal base;
    const QStringList carpetas{base.ruta(QStringLiteral("arte"))};
    const QString cache = base.ruta(QStringLiteral("imagenes.cache"));
};

TEST_F(ImagenesGuardadas, LaSegundaVezSonLasMismasYNoSeRehacen) {
    const ImagenesVista primeras = preparar();
    // The first run finds no file, and writing one must not alter the images it returns.
    esperarIguales(primeras, prepararImagenesVista(carpetas, 1.0));
    const QByteArray archivo = guardado();
    ASSERT_FALSE(archivo.isEmpty());
    esperarIguales(preparar(), primeras);
    EXPECT_EQ(guardado(), archivo);
}

TEST_F(ImagenesGuardadas, OtroArteOtraDensidadUOtroProgramaSeRehacen) {
    // Fills the cache from the red logo, so the first block below starts with a file that has
    // become out of date.
    preparar();
    {
        SCOPED_TRACE("the logo replaced under the same name");
        // The new logo has the same path and the same 40 by 10 pixels as the old one, so neither
        // the name nor the dimensions tell them apart.
        base.escribir(QStringLiteral("arte/logo.png"), png(Qt::yellow));
        const ImagenesVista nuevas = preparar();
        EXPECT_EQ(nuevas.logo.pixelColor(0, 0), QColor(Qt::yellow));
        esperarIguales(nuevas, prepararImagenesVista(carpetas, 1.0));
    }
    {
        SCOPED_TRACE("another density");
        const QByteArray antes = guardado();
        EXPECT_EQ(preparar(2.0).fondoCompuesto.devicePixelRatio(), 2.0);
        EXPECT_NE(guardado(), antes);
    }
    {
        SCOPED_TRACE("another build of the program");
        // The block before left the file written for density 2. Writing it again for density 1 and
        // program "1.0" leaves the program as the only difference in the next call.
        preparar(1.0, "1.0");
        const QByteArray antes = guardado();
        // The artwork is unchanged, so the images must be equal although the file is written anew.
        esperarIguales(preparar(1.0, "1.1"), prepararImagenesVista(carpetas, 1.0));
        EXPECT_NE(guardado(), antes);
    }
    {
        SCOPED_TRACE("the operator's logo removed: the compiled copy");
        // Puts the yellow logo into the cache, so that a stale file used after the removal would
        // show up as a yellow first pixel.
        preparar();
        ASSERT_TRUE(QFile::remove(base.ruta(QStringLiteral("arte/logo.png"))));
        const ImagenesVista nuevas = preparar();
        EXPECT_NE(nuevas.logo.pixelColor(0, 0), QColor(Qt::yellow));
        esperarIguales(nuevas, prepararImagenesVista(carpetas, 1.0));
    }
}

} // namespace
