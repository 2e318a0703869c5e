#include "app/escritorio.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The test program lives in build/tests, beside build/bin: the build tree's share/icons is its
// ../share/icons too, as an installed launcher's is.
TEST(Escritorio, IconoDeTodosLosTamanosTrasElPrimerCuadroYNombreDelArchivoDeEscritorio) {
    QGuiApplication::setWindowIcon(QIcon());
    integrarEscritorio();
    QWidget ventana;
    ventana.resize(64, 64);
    ponerIconoTrasPrimerCuadro(&ventana);

    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral(VELMORA_ID));
    QCoreApplication::processEvents();
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull()) << "the icon came before any frame";
    QPaintEvent pintado(ventana.rect());
    QCoreApplication::sendEvent(&ventana, &pintado);
    QCoreApplication::processEvents();
    const QList<QSize> tamanos = QGuiApplication::windowIcon().availableSizes();
    for (const int lado : {16, 32, 48, 256, 512})
        EXPECT_TRUE(tamanos.contains(QSize(lado, lado))) << lado;
}

} // namespace
