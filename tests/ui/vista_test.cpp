/*
 * Paints the view into an image without showing a window, then checks zones, single pixels and
 * redraw regions against a state whose fields the tests set directly. Painting rebuilds the list
 * of zones, so a test paints after changing the state and before looking up a zone or moving the
 * pointer over one. Positions are fixed numbers for a view of 960 by 560, except that the server
 * panel and the news rows move with the logo's height. The last tests compare artwork prepared
 * beforehand with what the view composes itself, and check the size at which the scene is decoded.
 */
#include "dibujo/colores.h"
#include "settings/soporte.h"
#include "ui/imagenes.h"
#include "ui/vista_launcher.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

// Compares channel by channel, since smoothing and gradients shift drawn colours slightly: with
// the default tolerance 100 matches 106 but not 107.
bool cerca(QColor visto, QColor esperado, int tolerancia = 6) {
    return std::abs(visto.red() - esperado.red()) <= tolerancia &&
           std::abs(visto.green() - esperado.green()) <= tolerancia &&
           std::abs(visto.blue() - esperado.blue()) <= tolerancia;
}

int brillo(QColor c) {
    return c.red() + c.green() + c.blue();
}

class Vista : public testing::Test {
protected:
    Vista() : estado(Config{}), vista(estado) {}

    QImage pintar() {
        QImage imagen(vista.size(), QImage::Format_RGB32);
        vista.render(&imagen);
        return imagen;
    }

    // Returns the first zone with the id, or null. The pointer leads into the view's own list, so
    // it should be used before the next paint.
    const Zona* zonaId(const QString& id) const {
        for (const Zona& z : vista.zonas()) {
            if (z.id == id)
                return &z;
        }
        return nullptr;
    }

    std::vector<QString> ids() const {
        std::vector<QString> lista;
        for (const Zona& z : vista.zonas())
            lista.push_back(z.id);
        return lista;
    }

    // Sends the move event straight to the view, so the real pointer plays no part. The id must be
    // among the zones of the last paint, as the lookup is not checked.
    void pasarPor(const QString& id) {
        const QPointF punto = zonaId(id)->rect.center();
        QMouseEvent evento(QEvent::MouseMove, punto, punto, Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
        QApplication::sendEvent(&vista, &evento);
    }

    // Top of the first news row. A logo of 660 by 300 drawn 330 wide is 150 high, giving 48 + 150
    // + 6 + 30 + 102 = 336. With no logo, -6 cancels the gap after it and the result is 180.
    qreal inicioNoticias() const {
        const QImage& logo = vista.logo();
        const qreal alto = logo.isNull() ? -6 : logo.height() * 330.0 / logo.width();
        return 48 + alto + 6 + 30 + 102;
    }

    EstadoLauncher estado;
    VistaLauncher vista;
};

std::vector<QString> lista(std::initializer_list<const char*> nombres) {
    std::vector<QString> salida;
    for (const char* n : nombres)
        salida.push_back(QString::fromUtf8(n));
    return salida;
}

TEST_F(Vista, CadaCambioRedibujaSuRegion) {
    const QRect banda(0, 440, 960, 120);
    EXPECT_EQ(vista.regionDe(Cambio::lineaActualizacion), banda);
    for (const Cambio cambio : {Cambio::todo, Cambio::panelServidor, Cambio::noticias})
        EXPECT_EQ(vista.regionDe(cambio), QRect(0, 0, 960, 560));
}

TEST_F(Vista, ZonasEnOrdenDeDibujo) {
    pintar();
    EXPECT_EQ(ids(), lista({"web", "cuenta", "config", "min", "close", "repair", "play"}));
    EXPECT_EQ(zonaId(QStringLiteral("web"))->rect.topLeft(), QPointF(190, 12));
    EXPECT_EQ(zonaId(QStringLiteral("repair"))->rect, QRectF(660, 474, 112, 56));
    EXPECT_EQ(zonaId(QStringLiteral("play"))->rect, QRectF(784, 466, 146, 72));
    EXPECT_EQ(zonaId(QStringLiteral("close"))->rect, QRectF(914, 8, 36, 30));

    estado.discord = QStringLiteral("https://discord.example/v");
    // Five items are given but only three rows are shown, so "u4" and "u5" do not become zones.
    for (int i = 1; i <= 5; ++i)
        estado.noticias.push_back({{}, {}, {}, QStringLiteral("u%1").arg(i)});
    estado.noticias[1].url = QStringLiteral("u1"); // two rows may share an id
    pintar();
    EXPECT_EQ(ids(), lista({"web", "cuenta", "config", "discord", "min", "close", "newsu1",
                            "newsu1", "newsu3", "repair", "play"}));
    // Each link starts 4 points after the previous one's zone.
    const QRectF config = zonaId(QStringLiteral("config"))->rect;
    EXPECT_EQ(zonaId(QStringLiteral("discord"))->rect.left(), config.right() + 4);
    const qreal y = inicioNoticias();
    // Index 8 is the third news row, two steps of 58 points below the first (116). It is taken by
    // index because ids may repeat.
    EXPECT_EQ(vista.zonas()[8].rect, QRectF(560, y + 116, 366, 50));
    EXPECT_LE(vista.zonas()[8].rect.bottom(), 440);
}

// Repairing needs an idle launcher. Playing needs a playable game and either an idle launcher or a
// failure: the last row is busy, yet "play" stays enabled.
TEST_F(Vista, BotonesSegunLasBanderas) {
    const struct {
        bool ocupado, fallo, puedeJugar, reparar, jugar;
    } casos[] = {
        {true, false, true, false, false},  {false, false, true, true, true},
        {false, false, false, true, false}, {false, true, true, true, true},
        {false, true, false, true, false},  {true, true, true, false, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.ocupado << c.fallo << c.puedeJugar);
        estado.ocupado = c.ocupado;
        estado.fallo = c.fallo;
        estado.puedeJugar = c.puedeJugar;
        pintar();
        EXPECT_EQ(zonaId(QStringLiteral("repair"))->activa, c.reparar);
        EXPECT_EQ(zonaId(QStringLiteral("play"))->activa, c.jugar);
    }
}

// The track's inside spans columns 31 to 618, which is 588 columns. At 34 percent the fill is
// 199.92 wide and ends in column 230; values above 100 or below 0 are clamped.
TEST_F(Vista, RellenoDeProgresoRecortado) {
    const struct {
        qint64 porcentaje;
        int fin; // last filled column of the track, 0 for none
    } casos[] = {{0, 0}, {34, 230}, {100, 618}, {150, 618}, {-5, 0}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.porcentaje);
        estado.porcentaje = c.porcentaje;
        const QImage imagen = pintar();
        int fin = 0;
        for (int x = 31; x < 619; ++x) {
            if (!cerca(imagen.pixelColor(x, 534), Col::panel, 12))
                fin = x;
        }
        EXPECT_EQ(fin, c.fin);
        // The fill reaches the track's bottom edge, not its border line.
        if (c.fin) {
            EXPECT_FALSE(cerca(imagen.pixelColor(100, 539), Col::line2, 12));
        }
    }
}

TEST_F(Vista, LineaDeEstadoRojaTrasUnFallo) {
    const auto pixelesRojos = [this] {
        const QImage imagen = pintar();
        int rojos = 0;
        for (int y = 462; y < 495; ++y) {
            for (int x = 30; x < 400; ++x)
                rojos += cerca(imagen.pixelColor(x, y), Col::red, 10);
        }
        return rojos;
    };
    estado.ocupado = false;
    EXPECT_EQ(pixelesRojos(), 0);
    estado.fallo = true;
    EXPECT_GT(pixelesRojos(), 20);
}

TEST_F(Vista, BotonDoradoApagadoEncendidoYBajoElPuntero) {
    const QPoint arriba(800, 467); // just inside the top edge, left of the label
    const QPoint halo(781, 500);   // in the glow frame, outside the button
    // The starting state leaves the button disabled: it is dull and, having no glow, lets the
    // background show around it.
    QImage imagen = pintar();
    EXPECT_TRUE(cerca(imagen.pixelColor(arriba), QColor(0x5A, 0x4A, 0x33), 8));
    EXPECT_TRUE(cerca(imagen.pixelColor(halo), Col::bgDeep, 2));

    estado.ocupado = false;
    estado.puedeJugar = true;
    imagen = pintar();
    EXPECT_TRUE(cerca(imagen.pixelColor(arriba), Col::goldTop, 8));
    const int haloNormal = brillo(imagen.pixelColor(halo));
    EXPECT_GT(haloNormal, brillo(Col::bgDeep) + 20);

    pasarPor(QStringLiteral("play"));
    imagen = pintar();
    EXPECT_TRUE(cerca(imagen.pixelColor(arriba), aclarar(Col::goldTop, 0.15), 8));
    EXPECT_GT(brillo(imagen.pixelColor(halo)), haloNormal + 20);
}

TEST_F(Vista, HoverDeLosBotonesDeVentana) {
    const QPoint esquina(916, 10);
    const QImage antes = pintar();
    pasarPor(QStringLiteral("close"));
    const QColor cerrar = pintar().pixelColor(esquina);
    EXPECT_GT(cerrar.red(), antes.pixelColor(esquina).red() + 60);
    EXPECT_GT(cerrar.red(), cerrar.green() * 2);

    pasarPor(QStringLiteral("min"));
    const QColor minimizar = pintar().pixelColor(QPoint(878, 10));
    // Moving on to the other button must also take the highlight off "close".
    EXPECT_TRUE(cerca(pintar().pixelColor(esquina), antes.pixelColor(esquina), 2));
    EXPECT_GT(minimizar.red(), minimizar.blue() + 20);
}

// Columns of the image between x0 and x1 (excluded) over rows y0 to y1 holding a pixel close
// to the colour.
int tintaEn(const QImage& imagen, QColor color, int x0, int x1, int y0, int y1) {
    // Counts matching pixels, so a column with three of them adds 3. The wide tolerance of 40 also
    // catches the blended edges of letters.
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            n += cerca(imagen.pixelColor(x, y), color, 40);
    }
    return n;
}

TEST_F(Vista, TextosLargosSeCortanEnSuCaja) {
    estado.servidorConocido = true;
    estado.servidorOnline = true;
    // The largest signed 64-bit number has 19 digits, the longest positive count this field can
    // hold.
    estado.jugadores = std::numeric_limits<qint64>::max();
    const QString largo(60, u'M');
    // The first row tests a long category, the second a long date beside a short category.
    estado.noticias = {
        {QStringLiteral("Título"), largo, largo, QStringLiteral("https://a.example/")},
        {QStringLiteral("Título"), QStringLiteral("Evento"), largo,
         QStringLiteral("https://b.example/")}};
    const QImage imagen = pintar();
    const int panel = int(inicioNoticias()) - 102;
    // Right of the count's box (m + 16 + 151 = 910) up to the panel's border.
    EXPECT_EQ(tintaEn(imagen, Col::ink2, 911, 924, panel + 28, panel + 58), 0);
    // Right of the rows' text (572 + 342 = 914) up to their border: category and date.
    const int filas = int(inicioNoticias());
    EXPECT_EQ(tintaEn(imagen, Col::soft, 915, 925, filas + 7, filas + 22), 0);
    EXPECT_EQ(tintaEn(imagen, Col::muted2, 915, 925, filas + 58 + 7, filas + 58 + 22), 0);
    // And the cut texts are still there, up to their boxes.
    EXPECT_GT(tintaEn(imagen, Col::ink2, 760, 900, panel + 28, panel + 58), 0);
    EXPECT_GT(tintaEn(imagen, Col::muted2, 700, 914, filas + 58 + 7, filas + 58 + 22), 0);
}

TEST_F(Vista, FilaBajoLaBarraInferiorNoRecibeClics) {
    // A logo 150 points high when drawn 330 wide: rows at 336, 394 and 452.
    QImage logo(660, 300, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::darkRed);
    vista.ponerLogo(logo);
    for (int i = 1; i <= 3; ++i)
        estado.noticias.push_back({{}, {}, {}, QStringLiteral("u%1").arg(i)});
    pintar();
    EXPECT_EQ(zonaId(QStringLiteral("newsu1"))->rect, QRectF(560, 336, 366, 50));
    ASSERT_TRUE(zonaId(QStringLiteral("newsu2")));
    // The row would run from 394 to 444; it is cut at the bar's top, 440, leaving 46. The third
    // would start at 452 and gets no zone.
    EXPECT_EQ(zonaId(QStringLiteral("newsu2"))->rect, QRectF(560, 394, 366, 46));
    EXPECT_FALSE(zonaId(QStringLiteral("newsu3")));
    EXPECT_FALSE(vista.zona(QPointF(600, 442))) << "the bottom bar covers the second row there";
    EXPECT_FALSE(vista.zona(QPointF(600, 470)));
    EXPECT_EQ(vista.zona(QPointF(600, 439))->id, QStringLiteral("newsu2"));
}

} // namespace

namespace {

// The window's start-up prepares the artwork on workers: the view must show exactly what it
// would have composed itself, and a band prepared for another density is composed again.
TEST(VistaPreparada, ConLasImagenesPreparadasPintaLoMismoQueSola) {
    EstadoLauncher estado(Config{});
    VistaLauncher sola(estado);
    const QImage esperado = sola.fondoCompuesto();
    // Guards the comparisons below: if the scene failed to load, both views would show the same
    // bare band and still agree.
    EXPECT_NE(esperado,
              componerFondo(QImage(), VistaLauncher::tamano.width(), esperado.devicePixelRatio()))
        << "the background scene is missing from the band";
    const struct {
        const char* nombre;
        qreal densidad;
    } casos[] = {{"a la densidad de la vista", sola.devicePixelRatioF()},
                 {"a otra densidad", sola.devicePixelRatioF() * 2}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        VistaLauncher preparada(estado, prepararImagenesVista(carpetasImagenes(), caso.densidad));
        EXPECT_EQ(preparada.logo(), sola.logo());
        // Two missing logos would also be equal.
        EXPECT_FALSE(preparada.logo().isNull());
        EXPECT_EQ(preparada.fondoCompuesto(), esperado);
        // Image equality looks at the pixels and not at the density, so that is compared on its
        // own.
        EXPECT_EQ(preparada.fondoCompuesto().devicePixelRatio(), esperado.devicePixelRatio());
    }
}

// The scene decodes no larger than the band needs: a smaller decode of a JPEG, never larger than
// the file, and as high as the band at that density, so the band stays sharp.
TEST(VistaPreparada, ElFondoSeDecodificaALaAlturaQueLaBandaNecesita) {
    const QImage completo = cargarImagen(QStringLiteral("guerrero.jpg"), carpetasImagenes());
    ASSERT_EQ(completo.height(), 1080);
    // The heights step by halves of 1080: 135 is an eighth, 270 a quarter, 540 a half. At 1.25 a
    // half is no longer enough, so the whole file is decoded, and higher densities stay at 1080.
    const struct {
        qreal densidad;
        int alto;
    } casos[] = {{0.25, 135}, {0.5, 270}, {1, 540}, {1.25, 1080}, {2, 1080}, {3, 1080}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.densidad);
        const QImage fondo = cargarFondo(carpetasImagenes(), caso.densidad);
        EXPECT_EQ(fondo.height(), caso.alto);
        // Cross-multiplied to compare the aspect ratios exactly, without division.
        EXPECT_EQ(fondo.width() * completo.height(), completo.width() * fondo.height());
    }
}

} // namespace
