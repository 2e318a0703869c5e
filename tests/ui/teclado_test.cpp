/*
 * Sends key presses and clicks to the launcher view in a real window and checks where keyboard
 * focus goes, where its ring is drawn, what gets triggered and what accessibility clients are
 * told. The fixture shares one state object with the view: a test changes its fields directly,
 * then paints, and only then reads the focus or the zones. Key presses go through a helper that
 * also paints, so the focus can be read right after one. Opened addresses are recorded instead of
 * being carried out.
 */
#include "dibujo/colores.h"
#include "support/carpeta_temporal.h"
#include "ui/accesible.h"
#include "ui/vista_launcher.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The view in a shown, active window, as the player has it.
class Teclado : public testing::Test {
protected:
    // Starts idle and playable, with a community link and two news items, so all ten controls
    // exist and are enabled before each test.
    Teclado() : estado(Config{}), vista(new VistaLauncher(estado)) {
        estado.ocupado = false;
        estado.puedeJugar = true;
        estado.discord = QStringLiteral("https://discord.example/v");
        estado.noticias = {
            {QStringLiteral("Parche 1.0"),
             QStringLiteral("Evento"),
             {},
             QStringLiteral("https://a.example/")},
            {QStringLiteral("Noche de caza"), {}, {}, QStringLiteral("https://b.example/")}};
        vista->abrirEnEscritorio = [this](const QUrl& url) { abiertas.push_back(url); };
        vista->reparar = [this] { ++reparaciones; };
        auto* disposicion = new QVBoxLayout(&ventana);
        disposicion->setContentsMargins(0, 0, 0, 0);
        disposicion->addWidget(vista);
        ventana.show();
        // Qt gives keyboard focus only inside the active window, so the view takes focus after
        // this wait. The check is an EXPECT because the ASSERT macros cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&ventana));
        vista->setFocus();
        pintar();
    }

    // Renders at once into an image, without waiting for a paint event. Many callers drop the
    // image and want only the side effect of the paint.
    QImage pintar() {
        QImage imagen(vista->size(), QImage::Format_RGB32);
        vista->render(&imagen);
        return imagen;
    }

    void tecla(Qt::Key k, Qt::KeyboardModifiers mod = Qt::NoModifier) {
        QTest::keyClick(vista, k, mod);
        pintar();
    }

    QString foco() const {
        const Zona* z = vista->zonaConFoco();
        return z ? z->id : QString();
    }

    SoporteTemporal datos;
    EstadoLauncher estado;
    // Declared after the state and so destroyed before it: the window deletes the view while the
    // state the view uses still exists.
    QWidget ventana;
    VistaLauncher* vista; // the window owns it
    std::vector<QUrl> abiertas;
    int reparaciones = 0;
};

// No control has focus at first, so ten Tabs visit the ten ids in turn. A news id is "news"
// followed by its address.
TEST_F(Teclado, TabRecorreLosControlesActivosEnOrdenDeLectura) {
    const QStringList orden = {"web",
                               "cuenta",
                               "config",
                               "discord",
                               "min",
                               "close",
                               "newshttps://a.example/",
                               "newshttps://b.example/",
                               "repair",
                               "play"};
    for (const QString& id : orden) {
        tecla(Qt::Key_Tab);
        EXPECT_EQ(foco(), id);
    }
    tecla(Qt::Key_Tab);
    EXPECT_EQ(foco(), QStringLiteral("web")) << "Tab goes round";
    tecla(Qt::Key_Backtab);
    EXPECT_EQ(foco(), QStringLiteral("play"));
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; both must step
    // back.
    tecla(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(foco(), QStringLiteral("repair"));

    // During a run both buttons are disabled, and Tab passes them by.
    estado.ocupado = true;
    // The ring was on "repair". The next control, "play", is disabled too, so the search wraps
    // round to "web".
    pintar();
    EXPECT_EQ(foco(), QStringLiteral("web")) << "the ring left the disabled button";
    tecla(Qt::Key_Backtab);
    EXPECT_EQ(foco(), QStringLiteral("newshttps://b.example/"));
    tecla(Qt::Key_Tab);
    EXPECT_EQ(foco(), QStringLiteral("web"));
}

TEST_F(Teclado, ElAnilloSoloTrasUnaTeclaYHastaElProximoClic) {
    const QPoint sobreElAnillo(186, 20); // 4 points left of the "SITIO WEB" zone
    const QColor antes = pintar().pixelColor(sobreElAnillo);
    EXPECT_FALSE(vista->anilloVisible());
    tecla(Qt::Key_Tab);
    ASSERT_EQ(foco(), QStringLiteral("web"));
    const QColor anillo = pintar().pixelColor(sobreElAnillo);
    EXPECT_GT(anillo.red() + anillo.green(), antes.red() + antes.green() + 200)
        << anillo.name().toStdString();

    // This point lies left of the news rows and above the bottom bar, so the click hits no control
    // and only hides the ring.
    QTest::mouseClick(vista, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_FALSE(vista->anilloVisible());
    EXPECT_EQ(pintar().pixelColor(sobreElAnillo), antes);
}

TEST_F(Teclado, EspacioEIntroActuanSobreElControlConFoco) {
    tecla(Qt::Key_Tab);
    tecla(Qt::Key_Tab);
    ASSERT_EQ(foco(), QStringLiteral("cuenta"));
    tecla(Qt::Key_Space);
    ASSERT_EQ(abiertas.size(), 1u);
    EXPECT_EQ(abiertas[0], QUrl(QStringLiteral("registro"))) << "an empty site: the bare text";
    abiertas.clear();
    for (int i = 0; i < 3; ++i)
        tecla(Qt::Key_Backtab); // back over "web" and round by "play"
    ASSERT_EQ(foco(), QStringLiteral("repair"));
    tecla(Qt::Key_Return);
    EXPECT_EQ(reparaciones, 1);
    EXPECT_TRUE(abiertas.empty());

    // The ring does not stay on a control that became disabled under it.
    estado.ocupado = true;
    pintar();
    EXPECT_NE(foco(), QStringLiteral("repair"));
    tecla(Qt::Key_Space);
    EXPECT_EQ(reparaciones, 1);
}

// When the control with the ring goes away or is disabled, the ring moves on to the next
// enabled control in reading order, and is drawn there.
TEST_F(Teclado, ElAnilloPasaAlSiguienteControlActivo) {
    // Each row names the control to start from, a change to the state and the control expected
    // next. An empty change means pressing Space on the control itself.
    const struct {
        const char* caso;
        QString desde;
        std::function<void(EstadoLauncher&)> cambio;
        QString hasta;
    } casos[] = {
        {"REPARAR starts its run", "repair", {}, "web"},
        {"the game is gone", "play", [](EstadoLauncher& e) { e.puedeJugar = false; }, "web"},
        {"the community link is gone", "discord", [](EstadoLauncher& e) { e.discord.clear(); },
         "min"},
        {"the news are gone", "newshttps://b.example/",
         [](EstadoLauncher& e) { e.noticias.clear(); }, "repair"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // The rows share one fixture and each spoils part of the state, so everything is put back
        // first. The ring stays where the previous row left it.
        estado.ocupado = false;
        estado.puedeJugar = true;
        estado.discord = QStringLiteral("https://discord.example/v");
        estado.noticias = {
            {QStringLiteral("Parche 1.0"), {}, {}, QStringLiteral("https://a.example/")},
            {QStringLiteral("Noche de caza"), {}, {}, QStringLiteral("https://b.example/")}};
        // Sets the busy flag during the key press itself, so "repair" becomes disabled while it
        // still holds the ring.
        vista->reparar = [this] {
            estado.ocupado = true;
            estado.avisar(Cambio::todo);
        };
        pintar();
        // With ten controls, twelve Tabs are more than a full round from any start; the bound
        // keeps a missing id from looping forever.
        for (int i = 0; i < 12 && foco() != caso.desde; ++i)
            tecla(Qt::Key_Tab);
        ASSERT_EQ(foco(), caso.desde);
        if (caso.cambio)
            caso.cambio(estado);
        else
            tecla(Qt::Key_Space);
        // The paint comes before reading the focus. In the last row both news zones vanish at
        // once, so the next control after the lost one is "repair".
        const QImage imagen = pintar();
        EXPECT_EQ(foco(), caso.hasta);
        const Zona* z = vista->zonaConFoco();
        ASSERT_TRUE(z);
        EXPECT_TRUE(z->activa);
        // The ring is stroked 4 points outside the zone.
        const QPoint anillo(int(z->rect.left()) - 4, int(z->rect.center().y()));
        EXPECT_EQ(imagen.pixelColor(anillo), Col::gold2) << caso.hasta.toStdString();
        tecla(Qt::Key_Tab);
        tecla(Qt::Key_Backtab);
        EXPECT_EQ(foco(), caso.hasta) << "Tab goes on from where the ring is";
    }
}

TEST_F(Teclado, IntroSinAnilloJuegaSiJugarEstaActivo) {
    // No game in the data folder: starting it shows the alert, which says it was tried.
    std::optional<QString> alerta;
    // The alert is modal and holds up the key press until it closes. This timer keeps firing in
    // the alert's own event loop, notes the text and dismisses it; without it the test would hang.
    QTimer sondeo;
    QObject::connect(&sondeo, &QTimer::timeout, [&] {
        if (auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            alerta = caja->text();
            caja->done(QMessageBox::Ok);
        }
    });
    sondeo.start(10);
    estado.ocupado = true;
    pintar();
    tecla(Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_FALSE(alerta) << "JUGAR is disabled during a run";

    estado.ocupado = false;
    pintar();
    tecla(Qt::Key_Return);
    EXPECT_EQ(alerta, QStringLiteral("No se encuentra el juego (VELMORA.app)."));
}

// The drawn controls follow the pieces of the state among the view's children.
TEST_F(Teclado, CadaControlConSuNombreYSuPapel) {
    // A failure turns the repair button's label into "REINTENTAR", and with no playable game
    // "JUGAR" is still listed but disabled.
    estado.fallo = true;
    estado.puedeJugar = false;
    pintar();
    QAccessibleInterface* raiz = QAccessible::queryAccessibleInterface(vista);
    ASSERT_TRUE(raiz);
    const struct {
        const char* nombre;
        QAccessible::Role papel;
        bool activo;
        const char* descripcion;
    } esperados[] = {
        {"SITIO WEB", QAccessible::Link, true, ""},
        {"CREAR CUENTA", QAccessible::Link, true, ""},
        {"CONFIGURAR JUEGO", QAccessible::Link, true, ""},
        {"DISCORD", QAccessible::Link, true, ""},
        {"Minimizar", QAccessible::Button, true, ""},
        {"Cerrar", QAccessible::Button, true, ""},
        {"Parche 1.0", QAccessible::Link, true, "Evento"},
        {"Noche de caza", QAccessible::Link, true, ""},
        {"REINTENTAR", QAccessible::Button, true, ""},
        {"JUGAR", QAccessible::Button, false, ""},
    };
    ASSERT_EQ(vista->zonas().size(), std::size(esperados));
    ASSERT_EQ(raiz->childCount(), primeraZonaAccesible + int(std::size(esperados)));
    for (int i = 0; i < int(std::size(esperados)); ++i) {
        SCOPED_TRACE(esperados[i].nombre);
        const int indice = primeraZonaAccesible + i;
        QAccessibleInterface* hijo = raiz->child(indice);
        ASSERT_TRUE(hijo);
        EXPECT_EQ(hijo, raiz->child(indice)) << "one interface per control";
        EXPECT_EQ(raiz->indexOfChild(hijo), indice);
        EXPECT_EQ(hijo->parent(), raiz);
        EXPECT_EQ(hijo->text(QAccessible::Name), QString::fromUtf8(esperados[i].nombre));
        EXPECT_EQ(hijo->text(QAccessible::Description),
                  QString::fromUtf8(esperados[i].descripcion));
        EXPECT_EQ(hijo->role(), esperados[i].papel);
        EXPECT_EQ(hijo->state().disabled, !esperados[i].activo);
        // Zones may have fractional edges, so the rectangle is widened to whole pixels, then moved
        // to screen coordinates, which accessibility clients use.
        const QRect r = vista->zonas()[size_t(i)].rect.toAlignedRect();
        EXPECT_EQ(hijo->rect(), QRect(vista->mapToGlobal(r.topLeft()), r.size()));
        EXPECT_EQ(raiz->childAt(hijo->rect().center().x(), hijo->rect().center().y()), hijo);
    }

    // The press action does what a click does, and nothing on a disabled control.
    QAccessibleActionInterface* accion = raiz->child(primeraZonaAccesible + 1)->actionInterface();
    ASSERT_TRUE(accion);
    accion->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(abiertas.size(), 1u);
    EXPECT_EQ(abiertas[0], QUrl(QStringLiteral("registro")));
    EXPECT_TRUE(raiz->child(primeraZonaAccesible + 9)->actionInterface()->actionNames().isEmpty());

    // Tab lands on the first control, not on the one after "CREAR CUENTA": the press action above
    // did not give that control the ring.
    tecla(Qt::Key_Tab);
    EXPECT_TRUE(raiz->child(primeraZonaAccesible)->state().focused);
    EXPECT_EQ(raiz->focusChild(), raiz->child(primeraZonaAccesible));
}

} // namespace
