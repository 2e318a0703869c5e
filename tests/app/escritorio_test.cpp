#include "app/escritorio.h"
#include "app/tras_primer_cuadro.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The test program lives in build/tests, beside build/bin: the build tree's share/icons is its
// ../share/icons too, as an installed launcher's is.
TEST(Escritorio, IconoDeTodosLosTamanosYNombreDelArchivoDeEscritorio) {
    integrarEscritorio();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral(VELMORA_ID));
    const QList<QSize> tamanos = iconoLauncher().availableSizes();
    for (const int lado : {16, 32, 48, 256, 512})
        EXPECT_TRUE(tamanos.contains(QSize(lado, lado))) << lado;
}

TEST(TrasPrimerCuadro, UnaVezDespuesDelPrimerPintadoYNuncaSinEl) {
    QWidget ventana;
    ventana.resize(64, 64);
    int veces = 0;
    trasPrimerCuadro(&ventana, [&veces] { ++veces; });

    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 0) << "ran before any frame";
    QPaintEvent pintado(ventana.rect());
    QCoreApplication::sendEvent(&ventana, &pintado);
    EXPECT_EQ(veces, 0) << "ran inside the paint, before the frame reached the screen";
    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 1);
    QCoreApplication::sendEvent(&ventana, &pintado);
    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 1) << "ran again at a later frame";
}

TEST(TrasPrimerCuadro, NadaSiLaVentanaSeVaAntesDelTurno) {
    int veces = 0;
    {
        QWidget ventana;
        trasPrimerCuadro(&ventana, [&veces] { ++veces; });
        QPaintEvent pintado(ventana.rect());
        QCoreApplication::sendEvent(&ventana, &pintado);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 0);
}

} // namespace
