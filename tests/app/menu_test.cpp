#include "app/menu.h"
#include "app/ventana_sin_borde.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(Menu, AtajosSobreLaVentanaActiva) {
    construirMenu();
    const QList<QAction*> acciones = accionesMenu();
    ASSERT_EQ(acciones.size(), 3);
    EXPECT_EQ(acciones[0]->text(), QStringLiteral("Ocultar VELMORA"));
    EXPECT_EQ(acciones[1]->text(), QStringLiteral("Minimizar"));
    EXPECT_EQ(acciones[2]->text(), QStringLiteral("Salir de VELMORA"));

    const struct {
        const char* paso;
        Qt::Key tecla;
    } pasos[] = {{"Ctrl+M minimises", Qt::Key_M}, {"Ctrl+H hides by minimising", Qt::Key_H}};
    for (const auto& paso : pasos) {
        SCOPED_TRACE(paso.paso);
        auto* vista = new QWidget; // the window owns it
        vista->setFixedSize(960, 560);
        VentanaSinBorde ventana(vista);
        ventana.addActions(acciones);
        ventana.mostrar();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
        QTest::keyClick(&ventana, paso.tecla, Qt::ControlModifier);
        EXPECT_TRUE(ventana.windowState().testFlag(Qt::WindowMinimized));
    }
}

} // namespace
