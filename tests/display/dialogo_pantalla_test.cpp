/*
 * Drives the screen settings sheet as a user would and checks its lists, layout, focus and the
 * file it leaves. Each case prepares a file in a temporary folder, builds DialogoPantalla with
 * that path and a given screen size, and then changes a combo or sends keys through pulsar. Return
 * saves and closes, Escape closes without writing, and a failed save shows an alert while the
 * sheet stays open. Fixed screen sizes keep the lists independent of the machine that runs the
 * tests.
 */
#include "dibujo/colores.h"
#include "display/anillo_foco.h"
#include "display/dialogo_pantalla.h"
#include "support/carpeta_temporal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The whole screen, then the area left for windows. Full-screen mode offers the first, and the
// sizes of the window list are held to the second.
const Pantallas pantalla1440{{1440, 900}, {1440, 875}};
const QString rutaRelativa = QStringLiteral("config/torvak.cfg");

QStringList titulos(const QComboBox* combo) {
    QStringList resultado;
    for (int i = 0; i < combo->count(); ++i)
        resultado.append(combo->itemText(i));
    return resultado;
}

// What an area of 1440 x 875 allows, ordered by width and then by height. A case that adds a
// preferred size 1440 wide can therefore append it at the end.
const QStringList ventanas1440 = {"800 x 600", "1024 x 768", "1280 x 720", "1280 x 800",
                                  "1366 x 768"};

TEST(DialogoPantalla, ListaYSeleccionSegunArchivoYPantalla) {
    // A size from the file may fill the area exactly, as 1440 x 875 does, but the fixed candidates
    // need room to spare: 800 x 600 is left out of an area 815 wide. A size from the file that is
    // too small or too large is ignored. The choice then falls on 1024 x 768, or on the last entry
    // if that is not listed. Any WINDOWED value but 0 here means a window, and no file means full
    // screen.
    const struct {
        const char* nombre;
        std::optional<QByteArray> archivo;
        Pantallas pantallas;
        int modo;
        QStringList items;
        QString elegido;
    } casos[] = {
        {"sin archivo: pantalla completa",
         std::nullopt,
         pantalla1440,
         1,
         {"1440 x 900 (pantalla)"},
         "1440 x 900 (pantalla)"},
        {"ventana 1280 x 720", "WIDTH 1280\nHEIGHT 720\nWINDOWED 1\n", pantalla1440, 0,
         ventanas1440, "1280 x 720"},
        {"preferido justo del area visible", "WIDTH 1440\nHEIGHT 875\nWINDOWED 1\n", pantalla1440,
         0, ventanas1440 + QStringList{"1440 x 875"}, "1440 x 875"},
        {"preferido demasiado pequeno", "WIDTH 640\nHEIGHT 480\nWINDOWED 1\n", pantalla1440, 0,
         ventanas1440, "1024 x 768"},
        {"preferido mas alto que el area", "WIDTH 1440\nHEIGHT 900\nWINDOWED 1\n", pantalla1440, 0,
         ventanas1440, "1024 x 768"},
        {"preferido ordenado entre candidatos",
         "WIDTH 1280\nHEIGHT 700\nWINDOWED 2\n",
         {{1920, 1080}, {1920, 1040}},
         0,
         {"800 x 600", "1024 x 768", "1152 x 864", "1280 x 700", "1280 x 720", "1280 x 800",
          "1366 x 768", "1440 x 900", "1600 x 900"},
         "1280 x 700"},
        {"sin pantalla", "WINDOWED 1\n", Pantallas::de(nullptr), 0, ventanas1440, "1024 x 768"},
        {"sin 1024 x 768: la ultima",
         "WINDOWED 1\n",
         {{900, 700}, {900, 700}},
         0,
         {"800 x 600"},
         "800 x 600"},
        {"area demasiado pequena",
         "WIDTH 1024\nHEIGHT 768\nWINDOWED 1\n",
         {{815, 700}, {815, 700}},
         0,
         {},
         ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal carpeta;
        // Without a value the file does not exist, which is not the same case as an empty one.
        if (caso.archivo)
            carpeta.escribir(rutaRelativa, *caso.archivo);
        DialogoPantalla dialogo(carpeta.ruta(rutaRelativa), nullptr, caso.pantallas);
        EXPECT_EQ(dialogo.modo()->currentIndex(), caso.modo);
        EXPECT_EQ(titulos(dialogo.resolucion()), caso.items);
        EXPECT_EQ(dialogo.resolucion()->currentText(), caso.elegido);
        // Full screen has a single size, so there is nothing to choose and the list is disabled.
        EXPECT_EQ(dialogo.resolucion()->isEnabled(), caso.modo == 0);
        // The options behind the list must match its entries one to one, also when there are none.
        EXPECT_EQ(dialogo.opciones().size(), caso.items.size());
    }
}

TEST(DialogoPantalla, SinPantallaValen1440Por900) {
    const Pantallas pantallas = Pantallas::de(nullptr);
    EXPECT_EQ(pantallas.pantalla, QSizeF(1440, 900));
    EXPECT_EQ(pantallas.utilizable, QSizeF(1440, 900));
}

TEST(DialogoPantalla, CambiarDeModoReconstruyeLaLista) {
    CarpetaTemporal carpeta;
    DialogoPantalla dialogo(carpeta.escribir(rutaRelativa, "WIDTH 1280\nHEIGHT 720\nWINDOWED 1\n"),
                            nullptr, pantalla1440);
    ASSERT_EQ(dialogo.resolucion()->currentText(), "1280 x 720");

    dialogo.modo()->setCurrentIndex(1);
    // Qt emits activated only when the user picks an entry, not on setCurrentIndex, so the test
    // emits it to stand for the user's choice.
    emit dialogo.modo()->activated(1);
    EXPECT_EQ(titulos(dialogo.resolucion()), QStringList{"1440 x 900 (pantalla)"});
    EXPECT_FALSE(dialogo.resolucion()->isEnabled());

    dialogo.modo()->setCurrentIndex(0);
    emit dialogo.modo()->activated(0);
    EXPECT_EQ(titulos(dialogo.resolucion()), ventanas1440);
    // The 1280 x 720 of the file was selected on opening, but it is not restored on coming back to
    // window mode: the default size is chosen.
    EXPECT_EQ(dialogo.resolucion()->currentText(), "1024 x 768");
    EXPECT_TRUE(dialogo.resolucion()->isEnabled());
}

// Finds a button by its visible text and gives nullptr if there is none; callers that use the
// result directly count on the button being there.
QPushButton* boton(const QDialog& dialogo, const QString& texto) {
    for (QPushButton* candidato : dialogo.findChildren<QPushButton*>())
        if (candidato->text() == texto)
            return candidato;
    return nullptr;
}

// The frames of the layout are given from the bottom-left corner; Qt counts from the top.
TEST(DialogoPantalla, HojaYControlesEnSuSitio) {
    CarpetaTemporal carpeta;
    // Declared before the sheet so that it is destroyed after it. In the opposite order the parent
    // would try to delete a child that lives on the stack.
    QWidget lanzador;
    DialogoPantalla dialogo(carpeta.ruta(rutaRelativa), &lanzador, pantalla1440);
    EXPECT_EQ(dialogo.windowTitle(), QStringLiteral("Configuración de pantalla · VELMORA"));
    EXPECT_EQ(dialogo.size(), QSize(390, 225));
    EXPECT_EQ(dialogo.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialogo.windowFlags() & Qt::Sheet, Qt::Sheet);
    EXPECT_EQ(dialogo.parentWidget(), &lanzador);

    // Looks among the labels first and then among the buttons. A text that is not found gives an
    // empty rectangle, which fails the comparison instead of crashing.
    const auto marcoDe = [&](const QString& texto) {
        for (const QLabel* label : dialogo.findChildren<QLabel*>())
            if (label->text() == texto)
                return label->geometry();
        const QPushButton* encontrado = boton(dialogo, texto);
        return encontrado ? encontrado->geometry() : QRect();
    };
    // The sheet is 225 high, so top = 225 - bottom - height: a label 22 high whose lower edge is
    // 185 above the bottom has its top at 225 - 185 - 22 = 18.
    EXPECT_EQ(marcoDe("PANTALLA"), QRect(24, 18, 200, 22));
    EXPECT_EQ(marcoDe("Modo"), QRect(26, 64, 200, 22));
    EXPECT_EQ(marcoDe("Resolución"), QRect(26, 109, 200, 22));
    EXPECT_EQ(marcoDe("El cambio se aplicará la próxima vez que inicies el juego."),
              QRect(26, 148, 345, 22));
    EXPECT_EQ(dialogo.modo()->geometry(), QRect(135, 62, 225, 26));
    EXPECT_EQ(dialogo.resolucion()->geometry(), QRect(135, 107, 225, 26));
    EXPECT_EQ(marcoDe("Guardar"), QRect(244, 181, 116, 30));
    EXPECT_EQ(marcoDe("Cancelar"), QRect(135, 181, 98, 30));
}

// Sends a key press to the widget that has the focus, or to the window if none has it. sendEvent
// delivers it at once, so the effects can be checked on return. A key that the widget does not
// accept goes up to its parents, which is how Return can reach the sheet from a control.
void pulsar(QWidget& ventana, Qt::Key tecla) {
    QWidget* destino = ventana.focusWidget() ? ventana.focusWidget() : &ventana;
    QKeyEvent evento(QEvent::KeyPress, tecla, Qt::NoModifier);
    QApplication::sendEvent(destino, &evento);
}

// Return saves wherever the focus is, "Cancelar" included.
TEST(DialogoPantalla, ReturnGuardaYCierra) {
    // The empty name leaves the focus where the sheet puts it on opening.
    for (const char* foco : {"", "Cancelar", "resolucion"}) {
        SCOPED_TRACE(foco);
        CarpetaTemporal carpeta;
        DialogoPantalla dialogo(carpeta.ruta(rutaRelativa), nullptr, pantalla1440);
        dialogo.open();
        ASSERT_TRUE(dialogo.isVisible());
        if (foco == QStringLiteral("Cancelar"))
            boton(dialogo, foco)->setFocus();
        else if (foco == QStringLiteral("resolucion"))
            dialogo.resolucion()->setFocus();
        pulsar(dialogo, Qt::Key_Return);
        EXPECT_FALSE(dialogo.isVisible());
        EXPECT_EQ(dialogo.result(), QDialog::Accepted);
        // There was no file, so the sheet opened in full-screen mode and saves the size of the
        // whole screen with WINDOWED 0, creating the folder and the file.
        EXPECT_EQ(carpeta.leer(rutaRelativa), "WIDTH                       1440\r\n"
                                              "HEIGHT                      900\r\n"
                                              "WINDOWED                    0\r\n");
    }
}

// Tab goes through the sheet as it reads, and the control that has the focus is framed in
// gold just outside its edges, whatever the platform style draws for it.
TEST(DialogoPantalla, TabEnOrdenDeLecturaConAnilloVisible) {
    // In full-screen mode the resolution list is disabled, and Tab skips disabled controls.
    const struct {
        const char* caso;
        QByteArray archivo;
        QStringList orden;
    } casos[] = {
        {"ventana", "WINDOWED 1\n", {"Modo", "Resolución", "Cancelar", "Guardar"}},
        {"pantalla completa: sin tamaño que elegir",
         "WINDOWED 0\n",
         {"Modo", "Cancelar", "Guardar"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        CarpetaTemporal carpeta;
        DialogoPantalla dialogo(carpeta.escribir(rutaRelativa, caso.archivo), nullptr,
                                pantalla1440);
        dialogo.open();
        // Qt delivers focus events only to the active window; without this wait the ring might not
        // follow the focus yet.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialogo));
        const auto control = [&](const QString& nombre) -> QWidget* {
            if (nombre == QStringLiteral("Modo"))
                return dialogo.modo();
            if (nombre == QStringLiteral("Resolución"))
                return dialogo.resolucion();
            return boton(dialogo, nombre);
        };
        const auto* anillo = dialogo.findChild<AnilloFoco*>();
        ASSERT_TRUE(anillo);
        // The sheet opens with the focus on its first control.
        const QStringList ida = caso.orden + QStringList{caso.orden.first()};
        // The first pass sends no key and checks the focus on opening. The last returns to the
        // first control, so the window case makes four Tabs over five stops.
        for (qsizetype i = 0; i < ida.size(); ++i) {
            SCOPED_TRACE(ida[i].toStdString());
            if (i > 0)
                pulsar(dialogo, Qt::Key_Tab);
            QWidget* esperado = control(ida[i]);
            // Stops the test here: with the wrong control focused, the pixel checks below would
            // look in the wrong place.
            ASSERT_EQ(dialogo.focusWidget(), esperado);
            EXPECT_EQ(anillo->rodeado(), esperado);
            EXPECT_TRUE(anillo->isVisible());
            // grab() paints the sheet with its children, the ring included, without depending on
            // what is on the screen.
            const QImage imagen = dialogo.grab().toImage();
            const QRect r = esperado->geometry();
            // One pixel beyond the margin of the ring. For a control with left 135 and width 225,
            // r.right() is 359, the last column inside, so the points fall at 134 - margen and 360
            // + margen, equally far from both edges.
            const int fuera = AnilloFoco::margen + 1;
            for (const QPoint punto : {QPoint(r.left() - fuera, r.center().y()),
                                       QPoint(r.right() + fuera, r.center().y()),
                                       QPoint(r.center().x(), r.top() - fuera),
                                       QPoint(r.center().x(), r.bottom() + fuera)})
                EXPECT_EQ(imagen.pixelColor(punto), Col::gold2) << punto.x() << "," << punto.y();
        }
        // The loop ended back on the first control, so going backwards must wrap round to the last
        // one.
        pulsar(dialogo, Qt::Key_Backtab);
        EXPECT_EQ(dialogo.focusWidget(), control(caso.orden.last())) << "Shift+Tab goes back";
        EXPECT_EQ(anillo->rodeado(), control(caso.orden.last()));
    }
}

TEST(DialogoPantalla, EscapeCierraSinEscribir) {
    CarpetaTemporal carpeta;
    const QByteArray antes = "WIDTH 1280\nHEIGHT 720\nWINDOWED 1\n";
    DialogoPantalla dialogo(carpeta.escribir(rutaRelativa, antes), nullptr, pantalla1440);
    dialogo.open();
    pulsar(dialogo, Qt::Key_Escape);
    EXPECT_FALSE(dialogo.isVisible());
    EXPECT_EQ(dialogo.result(), QDialog::Rejected);
    // The bytes are compared, not the values: the short lines of the original would come back
    // padded if anything had been saved.
    EXPECT_EQ(carpeta.leer(rutaRelativa), antes);
}

TEST(DialogoPantalla, SinTamanosGuardarNoHaceNada) {
    CarpetaTemporal carpeta;
    // An area of 800 x 600 leaves no room to spare for even the smallest candidate, so the list is
    // empty.
    DialogoPantalla dialogo(carpeta.escribir(rutaRelativa, "WINDOWED 1\n"), nullptr,
                            {{800, 600}, {800, 600}});
    dialogo.open();
    pulsar(dialogo, Qt::Key_Return);
    // With no size selected there is nothing to save: Return neither closes the sheet nor touches
    // the file, but Escape still works.
    EXPECT_TRUE(dialogo.isVisible());
    EXPECT_EQ(carpeta.leer(rutaRelativa), "WINDOWED 1\n");
    pulsar(dialogo, Qt::Key_Escape);
    EXPECT_FALSE(dialogo.isVisible());
}

TEST(DialogoPantalla, FalloAlGuardarMuestraAlertaYSigueAbierta) {
    CarpetaTemporal carpeta;
    // An empty file takes the place of the folder, so saving fails. Its path is kept to remove it
    // later.
    const QString enMedio = carpeta.escribir(QStringLiteral("config"), "");
    DialogoPantalla dialogo(carpeta.ruta(rutaRelativa), nullptr, pantalla1440);
    dialogo.open();
    pulsar(dialogo, Qt::Key_Return);

    // The alert is a child of the sheet and does not block: pulsar has already returned while it
    // is open. An alert shown with exec() would hold the test inside the key press.
    auto* alerta = dialogo.findChild<QMessageBox*>();
    ASSERT_NE(alerta, nullptr);
    EXPECT_TRUE(alerta->isVisible());
    EXPECT_EQ(alerta->text(), QStringLiteral("No se pudo guardar la configuración"));
    EXPECT_EQ(alerta->informativeText(), QStringLiteral("No es un directorio"));
    EXPECT_EQ(alerta->windowModality(), Qt::WindowModal);
    alerta->button(QMessageBox::Ok)->click();
    // The closed alert is destroyed through a deferred delete. No event loop is running here to
    // carry it out, so the test sends that event itself before checking that the alert is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialogo.findChild<QMessageBox*>(), nullptr);
    EXPECT_TRUE(dialogo.isVisible());

    // Nothing of the failed attempt is kept: once the way is clear, saving works.
    ASSERT_TRUE(QFile::remove(enMedio));
    pulsar(dialogo, Qt::Key_Return);
    EXPECT_FALSE(dialogo.isVisible());
    EXPECT_TRUE(carpeta.leer(rutaRelativa).startsWith("WIDTH                       1440\r\n"));
}

// True if the three channels average less than 64 of 255; a light grey such as 240 in each adds up
// to 720, far above the limit of 192.
bool oscuro(const QImage& imagen, QPoint punto) {
    const QColor c = imagen.pixelColor(punto);
    return c.red() + c.green() + c.blue() < 3 * 64;
}

// Pop-up lists and alerts are windows of their own: they must not fall back to the light
// default palette.
TEST(DialogoPantalla, ListasYAlertasOscurasComoLaHoja) {
    CarpetaTemporal carpeta;
    // Blocks the folder so that Return, further down, fails and brings up the alert to be looked
    // at.
    carpeta.escribir(QStringLiteral("config"), "");
    DialogoPantalla dialogo(carpeta.ruta(rutaRelativa), nullptr, pantalla1440);
    dialogo.open();
    for (QComboBox* combo : {dialogo.modo(), dialogo.resolucion()}) {
        // With no file the sheet opens in full-screen mode, where the resolution list is disabled.
        combo->setEnabled(true);
        combo->showPopup();
        // The view sits inside the pop-up, so its window() is the pop-up itself and not the sheet.
        QWidget* lista = combo->view()->window();
        ASSERT_TRUE(lista->isVisible());
        const QImage imagen = lista->grab().toImage();
        // The first row, right of its text: the sheet's dark panel, or its gold highlight when
        // selected (not the light default nor its blue highlight).
        const QColor fila = imagen.pixelColor(imagen.width() - 3, 8);
        EXPECT_TRUE(oscuro(imagen, {imagen.width() - 3, 8}) || fila == Col::gold)
            << fila.name().toStdString();
        combo->hidePopup();
    }

    pulsar(dialogo, Qt::Key_Return);
    auto* alerta = dialogo.findChild<QMessageBox*>();
    ASSERT_NE(alerta, nullptr);
    const QImage imagen = alerta->grab().toImage();
    // Points 3 pixels in from two opposite corners show the background, clear of the text and the
    // button.
    EXPECT_TRUE(oscuro(imagen, {imagen.width() - 3, imagen.height() - 3}));
    EXPECT_TRUE(oscuro(imagen, {3, 3}));
    alerta->button(QMessageBox::Ok)->click();
}

} // namespace
