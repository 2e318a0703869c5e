/*
 * Sends mouse events to the view and checks hit testing, hover, clicks and dragging of the window.
 * The view answers from the zones of its last drawing, so the fixture draws once at the start and
 * a test that changes the state draws again before it clicks. A press remembers its zone, and the
 * action runs only when the release falls on the same one. A press on the artwork, away from any
 * zone, starts a drag instead. Recorders stand in for the view's callbacks, so nothing is opened
 * or closed.
 */
#include "ui/vista_launcher.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

TEST(ZonaEn, BordesYSolapes) {
    // The first zone spans x from 10 to 110 and y from 10 to 60, and the second lies wholly inside
    // it. Left and top edges belong to a zone, right and bottom ones do not, so x = 80 is already
    // outside the upper zone and falls to the one beneath.
    const std::vector<Zona> zonas = {
        {QStringLiteral("abajo"), QRectF(10, 10, 100, 50), true, {}, {}, Papel::boton, {}},
        {QStringLiteral("encima"), QRectF(60, 20, 20, 20), false, {}, {}, Papel::boton, {}},
    };
    const struct {
        QPointF punto;
        const char* id;
    } casos[] = {
        {{10, 10}, "abajo"},      // the top-left corner is inside
        {{109.9, 59.9}, "abajo"}, // just before the right and bottom edges
        {{110, 30}, nullptr},     // the right edge is outside
        {{30, 60}, nullptr},      // the bottom edge is outside
        {{70, 30}, "encima"},     // the later zone wins, enabled or not
        {{80, 30}, "abajo"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.punto.x() << "," << caso.punto.y());
        const Zona* z = zonaEn(zonas, caso.punto);
        // A null id marks a point that no zone may claim.
        if (!caso.id) {
            EXPECT_EQ(z, nullptr);
            continue;
        }
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->id, QString::fromUtf8(caso.id));
    }
    EXPECT_EQ(zonaEn({}, {10, 10}), nullptr);
}

Config configPrueba() {
    Config config;
    config.siteUrl = QStringLiteral("https://velmora.example/");
    return config;
}

/// Counts the paint events of the object it watches.
class ContadorPintados : public QObject {
public:
    int pintados = 0;

protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() == QEvent::Paint)
            ++pintados;
        // Returning false lets the event go on to the view, so counting does not keep it from
        // painting.
        return false;
    }
};

// The drawing in the constructor supplies the first zones; without it centro() would find none.
class Puntero : public testing::Test {
protected:
    Puntero() : estado(configPrueba()), vista(estado) {
        vista.abrirEnEscritorio = [this](const QUrl& url) { abiertas.push_back(url); };
        vista.salir = [this] { ++salidas; };
        vista.reparar = [this] { ++reparaciones; };
        QObject::connect(&vista, &VistaLauncher::arrastreIniciado, [this] { ++arrastres; });
        pintar();
    }

    // Zones come from a drawing pass.
    void pintar() {
        QImage imagen(vista.size(), QImage::Format_ARGB32_Premultiplied);
        vista.render(&imagen);
    }

    QPointF centro(const QString& id) const {
        for (const Zona& z : vista.zonas()) {
            if (z.id == id)
                return z.rect.center();
        }
        // The failure is recorded but the test goes on, with the origin as the point.
        ADD_FAILURE() << "no zone " << id.toStdString();
        return {};
    }

    // A global position of (-1, -1) means that it equals the local one. Only the drag test needs
    // them apart.
    void raton(QEvent::Type tipo, QPointF punto, Qt::MouseButton boton, QPointF global = {-1, -1}) {
        // A button is reported as held only in a press; moves and releases carry none.
        const Qt::MouseButtons botones =
            tipo == QEvent::MouseButtonPress ? Qt::MouseButtons(boton) : Qt::NoButton;
        QMouseEvent evento(tipo, punto, global == QPointF(-1, -1) ? punto : global, boton, botones,
                           Qt::NoModifier);
        QApplication::sendEvent(&vista, &evento);
    }
    void mover(QPointF punto) { raton(QEvent::MouseMove, punto, Qt::NoButton); }
    void pulsar(QPointF punto) { raton(QEvent::MouseButtonPress, punto, Qt::LeftButton); }
    void soltar(QPointF punto) { raton(QEvent::MouseButtonRelease, punto, Qt::LeftButton); }
    void clic(QPointF punto) {
        pulsar(punto);
        soltar(punto);
    }
    void salirDeVista() {
        QEvent evento(QEvent::Leave);
        QApplication::sendEvent(&vista, &evento);
    }

    EstadoLauncher estado;
    VistaLauncher vista;
    std::vector<QUrl> abiertas;
    int salidas = 0;
    int reparaciones = 0;
    int arrastres = 0;
};

TEST_F(Puntero, UnRedibujoPorCambioDeHover) {
    // A hidden widget gets no paint events from an update, so the view is shown, and its first
    // paints are let through before the counter is installed.
    vista.show();
    QApplication::processEvents();
    ContadorPintados contador;
    vista.installEventFilter(&contador);
    const QPointF web = centro(QStringLiteral("web"));
    const QPointF jugar = centro(QStringLiteral("play")); // disabled while the run is busy
    // The redraw figures are running totals. Moving within a link or over a disabled button adds
    // nothing, and going straight from the close button to a link adds one, from 3 to 4, not one
    // for leaving and another for entering.
    const struct {
        const char* paso;
        std::optional<QPointF> punto; // none: the pointer leaves the view
        std::optional<QString> hover;
        Qt::CursorShape cursor;
        int redibujos;
    } pasos[] = {
        {"into a link", web, QStringLiteral("web"), Qt::PointingHandCursor, 1},
        {"within the link", web + QPointF(3, 2), QStringLiteral("web"), Qt::PointingHandCursor, 1},
        {"onto the artwork", QPointF(300, 300), std::nullopt, Qt::ArrowCursor, 2},
        {"over the disabled play button", jugar, std::nullopt, Qt::ArrowCursor, 2},
        {"into the close button", centro(QStringLiteral("close")), QStringLiteral("close"),
         Qt::PointingHandCursor, 3},
        {"straight to another link", web, QStringLiteral("web"), Qt::PointingHandCursor, 4},
        {"out of the view", std::nullopt, std::nullopt, Qt::ArrowCursor, 5},
        {"out again", std::nullopt, std::nullopt, Qt::ArrowCursor, 5},
    };
    for (const auto& paso : pasos) {
        SCOPED_TRACE(paso.paso);
        if (paso.punto)
            mover(*paso.punto);
        else
            salirDeVista();
        // Updates are only requested during the move and painted from the event loop, so the count
        // is right only after this.
        QApplication::processEvents();
        EXPECT_EQ(vista.hover(), paso.hover);
        EXPECT_EQ(vista.cursor().shape(), paso.cursor);
        EXPECT_EQ(contador.pintados, paso.redibujos);
    }
}

TEST_F(Puntero, ClicNecesitaPulsarYSoltarEnLaMismaZona) {
    pulsar(centro(QStringLiteral("web")));
    EXPECT_EQ(vista.pulsado(), QStringLiteral("web"));
    // Releasing over another zone runs neither zone's action, but the remembered press must still
    // be cleared, or it would affect the next click.
    soltar(centro(QStringLiteral("cuenta")));
    EXPECT_EQ(vista.pulsado(), std::nullopt);
    EXPECT_TRUE(abiertas.empty());

    pulsar(centro(QStringLiteral("web")));
    soltar(QPointF(300, 300));
    EXPECT_TRUE(abiertas.empty());

    clic(centro(QStringLiteral("cuenta")));
    clic(centro(QStringLiteral("web")));
    ASSERT_EQ(abiertas.size(), 2u);
    EXPECT_EQ(abiertas[0], QUrl(QStringLiteral("https://velmora.example/registro")));
    EXPECT_EQ(abiertas[1], QUrl(QStringLiteral("https://velmora.example/")));
    // None of the presses above began on free artwork, so none of them may start a drag.
    EXPECT_EQ(arrastres, 0);
}

TEST_F(Puntero, BotonesSegunElEstado) {
    // Busy: both bottom buttons are disabled.
    clic(centro(QStringLiteral("repair")));
    EXPECT_EQ(reparaciones, 0);

    estado.ocupado = false;
    estado.fallo = true;
    // Whether a zone is enabled is fixed when it is drawn, so the new state reaches the buttons
    // only after another pass.
    pintar();
    clic(centro(QStringLiteral("repair")));
    EXPECT_EQ(reparaciones, 1);

    clic(centro(QStringLiteral("close")));
    EXPECT_EQ(salidas, 1);
}

// Zones take the press even when disabled, and the bottom bar does not drag even where it is
// empty. Only the artwork moves the window.
TEST_F(Puntero, ArrastreSoloSobreLaZonaSinControles) {
    pulsar(centro(QStringLiteral("play"))); // a disabled button takes the press
    EXPECT_EQ(vista.pulsado(), QStringLiteral("play"));
    soltar(centro(QStringLiteral("play")));
    pulsar(QPointF(645, 552)); // an empty part of the bottom bar
    soltar(QPointF(645, 552));
    EXPECT_EQ(arrastres, 0);

    const QPoint antes = vista.pos();
    // The local point stays the same during the drag because the window moves along with the
    // pointer, so the distance comes from the global positions: from (1300, 739) to (1310, 759) is
    // 10 across and 20 down.
    raton(QEvent::MouseButtonPress, QPointF(300, 439), Qt::LeftButton, QPointF(1300, 739));
    EXPECT_EQ(arrastres, 1);
    EXPECT_EQ(vista.pulsado(), std::nullopt);
    // Offscreen offers no system move: the window follows the pointer until the release.
    raton(QEvent::MouseMove, QPointF(300, 439), Qt::NoButton, QPointF(1310, 759));
    EXPECT_EQ(vista.pos(), antes + QPoint(10, 20));
    raton(QEvent::MouseButtonRelease, QPointF(300, 439), Qt::LeftButton, QPointF(1310, 759));
    // A later move far away must change nothing, which shows that the release ended the drag.
    raton(QEvent::MouseMove, QPointF(300, 439), Qt::NoButton, QPointF(1400, 800));
    EXPECT_EQ(vista.pos(), antes + QPoint(10, 20));
}

} // namespace
