/*
 * Checks the drawing helpers by painting on transparent images and reading the pixels back. lienzo
 * makes the image, the helper under test paints on it and tinta gives the box of what was painted.
 * Where the place or the cut of a text matters, the image is compared with a second one painted by
 * texto at a point worked out in the test. Each painter ends before the pixels are read. Colours
 * and fonts are also checked directly, without painting.
 */
#include "dibujo/colores.h"
#include "dibujo/fuentes.h"
#include "dibujo/primitivas.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QImage lienzo(int ancho, int alto, int dpi = 96) {
    QImage imagen(ancho, alto, QImage::Format_ARGB32_Premultiplied);
    // QImage keeps its resolution in dots per metre and an inch is 0.0254 m, so 96 dpi becomes
    // 3780.
    imagen.setDotsPerMeterX(qRound(dpi / 0.0254));
    imagen.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A new QImage has uninitialised pixels; without this fill tinta would count garbage as paint.
    imagen.fill(Qt::transparent);
    return imagen;
}

// Bounding box of every pixel that is not fully transparent.
QRect tinta(const QImage& imagen) {
    // A null QRect united with another gives the other, so the first painted pixel starts the box.
    // With nothing painted the box stays empty.
    QRect caja;
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x)
            if (qAlpha(imagen.pixel(x, y)) != 0)
                caja |= QRect(x, y, 1, 1);
    return caja;
}

QFont fuenteDePrueba() {
    return fuente(12, Grosor::normal, {});
}

TEST(ColorHex, QuitaElPrimerCaracterYLeeDigitosHexadecimales) {
    // The first character goes whatever it is: "E8A93A" is read as 8A93A, that is 08 A9 3A.
    // Reading stops at the first character that is not a hex digit, so "x12G456" leaves 0x12,
    // which lands in blue. Too many digits give white.
    const struct {
        const char* texto;
        QRgb rgb;
    } casos[] = {
        {"#E8A93A", qRgb(232, 169, 58)},
        {"#e8a93a", qRgb(232, 169, 58)},
        {"E8A93A", qRgb(0x08, 0xA9, 0x3A)},
        {"x12G456", qRgb(0, 0, 0x12)},
        {"#", qRgb(0, 0, 0)},
        {"#zz", qRgb(0, 0, 0)},
        {"", qRgb(0, 0, 0)},
        {"#FFFFFFFFFFFFFFFFFF", qRgb(255, 255, 255)},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        const QColor color = colorHex(QString::fromLatin1(caso.texto));
        EXPECT_EQ(color.rgb(), caso.rgb);
        EXPECT_EQ(color.alpha(), 255);
    }
    // Half of 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(colorHex(u"#E8A93A", 0.5).alpha(), 128);
}

TEST(Color, AlfaYAclarado) {
    EXPECT_EQ(a(Col::gold, 40).alpha(), 40);
    EXPECT_EQ(a(Col::gold, 40).rgb(), Col::gold.rgb());

    // Alpha moves towards opaque white together with the colour channels: halfway from transparent
    // black, all of them are 0.5.
    const QColor medio = aclarar(QColor(0, 0, 0, 0), 0.5);
    EXPECT_NEAR(medio.redF(), 0.5, 1e-3);
    EXPECT_NEAR(medio.blueF(), 0.5, 1e-3);
    EXPECT_NEAR(medio.alphaF(), 0.5, 1e-3);
    EXPECT_EQ(aclarar(Col::gold, 0).rgba(), Col::gold.rgba());
    EXPECT_EQ(aclarar(Col::gold, 1).rgba(), qRgba(255, 255, 255, 255));
}

TEST(Col, CategoriasSeComparanExactamente) {
    EXPECT_EQ(Col::categoria.size(), 4);
    EXPECT_EQ(Col::categoria.value(QStringLiteral("Actualización")), Col::gold);
    EXPECT_EQ(Col::categoria.value(QStringLiteral("Mantenimiento")).rgb(), qRgb(0x8F, 0xB4, 0xDA));
    EXPECT_FALSE(Col::categoria.contains(QStringLiteral("evento")));
    // The lower-case name is not a key, so value() returns the default passed to it.
    EXPECT_EQ(Col::categoria.value(QStringLiteral("evento"), Col::soft), Col::soft);
}

TEST(Fuente, CandidatosEnOrdenYSistemaComoUltimoRecurso) {
    const QStringList familias = QFontDatabase::families();
    // The next check needs two installed families. The second is asked for before the first, so a
    // lookup that followed the order of installation instead of the order of the list would give
    // the wrong one.
    ASSERT_GE(familias.size(), 2);
    const QFont segunda = fuente(10, Grosor::negrita,
                                 {QStringLiteral("No Existe Ninguna"), familias[1], familias[0]});
    EXPECT_EQ(QFontInfo(segunda).family(), familias[1]);

    const QFont sistema = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont negrita = fuente(22, Grosor::negrita, {QStringLiteral("No Existe Ninguna")});
    EXPECT_EQ(negrita.family(), sistema.family());
    EXPECT_TRUE(negrita.bold());
    const QFont normal = fuente(10.5, Grosor::normal, {});
    EXPECT_EQ(normal.family(), sistema.family());
    EXPECT_FALSE(normal.bold());
}

// Nominal 22 is 88/3 view units on every device, whatever its dpi.
TEST(Fuente, TamanoEnUnidadesDeVistaSeaCualSeaElDpi) {
    const QFont titulo = fuente(22, Grosor::negrita, {QStringLiteral("No Existe Ninguna")});
    const auto dibujar = [&](int dpi) {
        QImage imagen = lienzo(200, 60, dpi);
        QPainter pintor(&imagen);
        texto(pintor, QStringLiteral("Hg"), titulo, Qt::white, {10, 10});
        pintor.end();
        return imagen;
    };
    const QImage en96 = dibujar(96);
    for (int dpi : {72, 96, 144}) {
        SCOPED_TRACE(dpi);
        const QImage imagen = lienzo(1, 1, dpi);
        // 22 points at 96 per inch are 22 * 96 / 72 = 29.33 pixels, which the font reports as 29
        // on all three devices, even at 72 and 144 dpi.
        EXPECT_EQ(QFontInfo(QFont(fuenteEn(titulo, imagen), &imagen)).pixelSize(), 29);
        EXPECT_EQ(tinta(dibujar(dpi)), tinta(en96));
    }

    // Three times the size is a whole number of pixels: its line is three times as high.
    QFont triple = titulo;
    // 3 * 88 / 3 = 88, with nothing to round. The 3 % of slack covers the rounding of the metrics
    // at the smaller size.
    triple.setPixelSize(88);
    EXPECT_NEAR(metricas(titulo).height() * 3, QFontMetricsF(triple).height(),
                QFontMetricsF(triple).height() * 0.03);
    EXPECT_EQ(medir(QStringLiteral("Hg"), titulo).height(), metricas(titulo).height());
}

TEST(Fuente, LasOchoSeCreanUnaVez) {
    crearFuentes();
    // A copy, not a reference: it keeps the value from before the second call, so the comparison
    // below would notice a changed font.
    const QFont antes = fTitle();
    crearFuentes();
    EXPECT_EQ(&fTitle(), &fTitle());
    EXPECT_EQ(fTitle(), antes);
    EXPECT_EQ(fLabel().pointSizeF(), 9);
    EXPECT_EQ(fBody().pointSizeF(), 10.5);
    EXPECT_FALSE(fBody().bold());
    EXPECT_EQ(fNews().pointSizeF(), 11);
}

TEST(Texto, EsquinaSuperiorIzquierdaEnElPunto) {
    QImage imagen = lienzo(200, 80);
    {
        QPainter pintor(&imagen);
        texto(pintor, QStringLiteral("Hola"), fuenteDePrueba(), Qt::white, {20, 30});
    }
    const QRect caja = tinta(imagen);
    ASSERT_FALSE(caja.isEmpty());
    EXPECT_GE(caja.top(), 30);
    EXPECT_LE(caja.bottom(), 30 + metricas(fuenteDePrueba()).height());
    // The ink may start up to 4 pixels right of the point, because a glyph has some empty space on
    // its left side.
    EXPECT_GE(caja.left(), 20);
    EXPECT_LE(caja.left(), 24);
}

// The prefix that fits with "…" after it, measured independently of the drawing code.
QString cortadoEsperado(const QString& contenido, const QFont& f, qreal ancho) {
    const qreal puntos = medir(QStringLiteral("…"), f).width();
    QString prefijo = contenido;
    // Drops one character at a time until prefix and dots fit; if none fits, only the dots remain.
    // The dots are added even to a text that fits whole, so use it only with texts that are too
    // wide.
    while (!prefijo.isEmpty() && medir(prefijo, f).width() + puntos > ancho)
        prefijo.chop(1);
    return prefijo + QStringLiteral("…");
}

TEST(TextoEn, CortaConPuntosSuspensivosEnUnaLinea) {
    const QString largo = QStringLiteral("Mantenimiento programado del servidor esta noche");
    // 100 units of height leave room for several lines, so the check of the bottom edge below
    // fails if the text wraps instead of being cut.
    const QRectF rect(10, 10, 120, 100);
    QImage dibujado = lienzo(300, 120);
    // The two images share their pixels until a painter opens on one of them, which gives that one
    // its own copy.
    QImage esperado = dibujado;
    {
        QPainter pintor(&dibujado);
        textoEn(pintor, largo, fuenteDePrueba(), Qt::white, rect);
    }
    {
        QPainter pintor(&esperado);
        texto(pintor, cortadoEsperado(largo, fuenteDePrueba(), rect.width()), fuenteDePrueba(),
              Qt::white, rect.topLeft());
    }
    EXPECT_EQ(dibujado, esperado);
    const QRect caja = tinta(dibujado);
    EXPECT_LE(caja.right(), rect.right());
    EXPECT_LE(caja.bottom(), rect.top() + metricas(fuenteDePrueba()).height());
}

TEST(TextoEn, VerticalCentraLaLineaEnElMedioDelRectangulo) {
    const QFont f = fuenteDePrueba();
    const qreal alto = medir(QStringLiteral("Listo"), f).height();
    QImage referencia = lienzo(200, 100);
    {
        QPainter pintor(&referencia);
        // The middle of the line falls on y = 50, so its top is half its height above that.
        texto(pintor, QStringLiteral("Listo"), f, Qt::white, {0, 50 - alto / 2});
    }
    // All three rectangles have their middle at y = 50 (0 + 50, 45 + 5, 20 + 30), so one reference
    // serves them all. The second is only 10 high: the line must stay centred there too.
    for (const QRectF& rect :
         {QRectF(0, 0, 200, 100), QRectF(0, 45, 200, 10), QRectF(0, 20, 200, 60)}) {
        SCOPED_TRACE(rect.top());
        QImage imagen = lienzo(200, 100);
        {
            QPainter pintor(&imagen);
            textoEn(pintor, QStringLiteral("Listo"), f, Qt::white, rect, Alineacion::izquierda,
                    Vertical::centrada);
        }
        EXPECT_EQ(imagen, referencia);
    }
}

TEST(TextoEn, CentradaHorizontalmente) {
    QImage imagen = lienzo(300, 40);
    {
        QPainter pintor(&imagen);
        textoEn(pintor, QStringLiteral("JUGAR"), fuenteDePrueba(), Qt::white, {50, 0, 200, 40},
                Alineacion::centrada);
    }
    const QRect caja = tinta(imagen);
    // The rectangle runs from x = 50 to 250, so its middle is 150; the 3 pixels allow for uneven
    // space at the sides of the glyphs.
    EXPECT_NEAR(caja.center().x(), 150, 3);
}

TEST(Borde, TrazoDentroDelRectangulo) {
    // A width-1 outline with partly painted corners was once drawn by Qt's thin-pen stroker.
    for (int ancho : {1, 3}) {
        SCOPED_TRACE(ancho);
        QImage imagen = lienzo(40, 40);
        {
            QPainter pintor(&imagen);
            borde(pintor, {10, 10, 20, 20}, Qt::red, ancho);
        }
        // The rectangle covers pixels 10 to 29 on both axes, so 9 and 30 are the first ones
        // outside and must stay transparent.
        const auto alfa = [&](int x, int y) { return qAlpha(imagen.pixel(x, y)); };
        EXPECT_EQ(alfa(9, 20), 0);
        EXPECT_EQ(alfa(30, 20), 0);
        EXPECT_EQ(alfa(20, 9), 0);
        EXPECT_EQ(alfa(20, 30), 0);
        // Goes inwards from each edge: with a width of 3, pixels 10 to 12 and 27 to 29 are solid
        // red, with no half-transparent ones.
        for (int i = 0; i < ancho; ++i) {
            EXPECT_EQ(imagen.pixel(10 + i, 20), qRgb(255, 0, 0));
            EXPECT_EQ(imagen.pixel(29 - i, 20), qRgb(255, 0, 0));
            EXPECT_EQ(imagen.pixel(20, 10 + i), qRgb(255, 0, 0));
            EXPECT_EQ(imagen.pixel(20, 29 - i), qRgb(255, 0, 0));
        }
        // The first pixel past the stroke, 13 or 26 for a width of 3, is still empty: the inside
        // is not filled.
        EXPECT_EQ(alfa(10 + ancho, 20), 0);
        EXPECT_EQ(alfa(20, 29 - ancho), 0);
        for (QPoint esquina : {QPoint(10, 10), QPoint(29, 10), QPoint(10, 29), QPoint(29, 29)})
            EXPECT_EQ(imagen.pixel(esquina), qRgb(255, 0, 0));
    }
}

TEST(Degradado, RecortadoAlRectanguloYUltimoColorMasAllaDelFinal) {
    QImage imagen = lienzo(100, 20);
    {
        QPainter pintor(&imagen);
        // The axis ends at x = 50 but the rectangle at 80, so the columns from 50 to 79 can only
        // get the last colour.
        degradado(pintor, {20, 0, 60, 20}, {Qt::red, Qt::blue}, {0, 1}, {20, 10}, {50, 10});
        // The clip is gone again once the gradient is drawn.
        pintor.fillRect(0, 0, 5, 5, Qt::green);
    }
    EXPECT_EQ(imagen.pixel(2, 2), qRgb(0, 255, 0));
    // The axis lies at y = 10. A row above it and one below it must look the same, since a
    // horizontal axis varies only along x.
    for (int y : {5, 15}) {
        EXPECT_EQ(qAlpha(imagen.pixel(19, y)), 0);
        EXPECT_EQ(qAlpha(imagen.pixel(80, y)), 0);
        EXPECT_GT(qRed(imagen.pixel(20, y)), 240);
        EXPECT_EQ(imagen.pixel(55, y), qRgb(0, 0, 255));
        EXPECT_EQ(imagen.pixel(79, y), qRgb(0, 0, 255));
    }
    // x = 35 is halfway along the axis from 20 to 50, so both colours are mixed there.
    const QRgb medio = imagen.pixel(35, 10);
    EXPECT_GT(qRed(medio), 0);
    EXPECT_GT(qBlue(medio), 0);
}

TEST(Degradado, PrimerColorAntesDelInicio) {
    QImage imagen = lienzo(100, 20);
    {
        QPainter pintor(&imagen);
        // The axis covers only x = 40 to 60, so x = 10 lies before its start and x = 90 past its
        // end.
        degradado(pintor, {0, 0, 100, 20}, {Qt::red, Qt::yellow, Qt::blue}, {0, 0.5, 1}, {40, 0},
                  {60, 0});
    }
    EXPECT_EQ(imagen.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(imagen.pixel(90, 10), qRgb(0, 0, 255));
}

TEST(Degradado, ListasDesigualesNoDibujanNada) {
    QImage imagen = lienzo(20, 20);
    {
        QPainter pintor(&imagen);
        // Two colours with one stop, then no colours at all: neither call may leave a painted
        // pixel.
        degradado(pintor, {0, 0, 20, 20}, {Qt::red, Qt::blue}, {0}, {0, 0}, {20, 0});
        degradado(pintor, {0, 0, 20, 20}, {}, {}, {0, 0}, {20, 0});
    }
    EXPECT_TRUE(tinta(imagen).isEmpty());
}

} // namespace
