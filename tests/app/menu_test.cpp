/*
 * Drives the menu's keyboard shortcuts with simulated key presses on shown windows. The actions
 * built by construirMenu() are added to each new launcher window, and the effect is read from the
 * window's state. One test presses the keys on the launcher window, the other on the display
 * settings sheet opened over it, where the launcher still has to be the one that reacts.
 */
#include "app/menu.h"
#include "app/ventana_sin_borde.h"
#include "display/dialogo_pantalla.h"
#include "support/carpeta_temporal.h"
#include "ui/vista_launcher.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(Menu, AtajosSobreLaVentanaActiva) {
    construirMenu();
    const QList<QAction*> acciones = accionesMenu();
    // The order counts as well as the number: both tests pick actions by their position in this
    // list.
    ASSERT_EQ(acciones.size(), 3);
    EXPECT_EQ(acciones[0]->text(), QStringLiteral("Ocultar VELMORA"));
    EXPECT_EQ(acciones[1]->text(), QStringLiteral("Minimizar"));
    EXPECT_EQ(acciones[2]->text(), QStringLiteral("Salir de VELMORA"));

    const struct {
        const char* paso;
        Qt::Key tecla;
    } pasos[] = {{"Ctrl+M minimises", Qt::Key_M}, {"Ctrl+H hides by minimising", Qt::Key_H}};
    // Each step gets a new window, because the one before ends minimised.
    for (const auto& paso : pasos) {
        SCOPED_TRACE(paso.paso);
        auto* vista = new QWidget; // the window owns it
        vista->setFixedSize(960, 560);
        VentanaSinBorde ventana(vista);
        ventana.addActions(acciones);
        ventana.mostrar();
        // A window shortcut acts only while its window is active, and activation may arrive some
        // time after showing it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
        QTest::keyClick(&ventana, paso.tecla, Qt::ControlModifier);
        EXPECT_TRUE(ventana.windowState().testFlag(Qt::WindowMinimized));
    }
}

// While the display settings sheet is open it is the active window and the launcher window is
// blocked; the shortcuts still act on the launcher.
TEST(Menu, AtajosConLaHojaDeConfiguracionAbierta) {
    construirMenu();
    const QList<QAction*> acciones = accionesMenu();
    SoporteTemporal datos;
    EstadoLauncher estado(Config{});
    const struct {
        const char* paso;
        Qt::Key tecla;
        // Position in accionesMenu(): 0 hides, 1 minimises, 2 quits.
        int accion;
        bool minimiza;
    } pasos[] = {
        {"Ctrl+M minimises the launcher window", Qt::Key_M, 1, true},
        {"Ctrl+H hides the launcher by minimising it", Qt::Key_H, 0, true},
        {"Ctrl+Q quits", Qt::Key_Q, 2, false},
    };
    for (const auto& paso : pasos) {
        SCOPED_TRACE(paso.paso);
        auto* vista = new VistaLauncher(estado); // the window owns it
        VentanaSinBorde ventana(vista);
        ventana.addActions(acciones);
        ventana.mostrar();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
        vista->configurarJuego();
        auto* hoja = ventana.findChild<DialogoPantalla*>();
        ASSERT_TRUE(hoja);
        ASSERT_TRUE(QTest::qWaitForWindowActive(hoja));
        // Created anew in each step, so it counts this key press alone. For Ctrl+Q the window
        // state must not change, which leaves the signal as the evidence.
        QSignalSpy disparos(acciones[paso.accion], &QAction::triggered);
        QTest::keyClick(hoja, paso.tecla, Qt::ControlModifier);
        EXPECT_EQ(disparos.size(), 1);
        EXPECT_EQ(ventana.windowState().testFlag(Qt::WindowMinimized), paso.minimiza);
        EXPECT_FALSE(hoja->windowState().testFlag(Qt::WindowMinimized));
        hoja->reject();
    }
}

} // namespace
