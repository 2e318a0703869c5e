/*
 * Checks how the launcher presents itself to the desktop and when work put off until after the
 * first frame gets its turn. The deferred-work tests never show their window: paint events are
 * sent by hand, time is moved on through the test clock, and processEvents gives queued work its
 * turn. A counter captured by reference tells whether the work ran, and how often.
 */
#include "app/escritorio.h"
#include "app/tras_primer_cuadro.h"
#include "support/reloj_prueba.h"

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

TEST(TrasPrimerCuadro, UnaVezDespuesDelPrimerPintado) {
    RelojPrueba reloj;
    QWidget ventana;
    ventana.resize(64, 64);
    int veces = 0;
    trasPrimerCuadro(&ventana, reloj, [&veces] { ++veces; });

    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 0) << "ran before any frame";
    // sendEvent delivers this hand-made event before it returns, so the next check sees the state
    // right after the paint, with the event loop not yet run again.
    QPaintEvent pintado(ventana.rect());
    QCoreApplication::sendEvent(&ventana, &pintado);
    EXPECT_EQ(veces, 0) << "ran inside the paint, before the frame reached the screen";
    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 1);
    // Another frame and the whole bound are both tried, since either trigger could still be armed
    // after the work ran.
    QCoreApplication::sendEvent(&ventana, &pintado);
    reloj.avanzar(plazoPrimerCuadro);
    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 1) << "ran again at a later frame or at the bound";
}

// A window the desktop does not expose is never painted: the work must not wait for it.
TEST(TrasPrimerCuadro, SinCuadroUnaVezAlCumplirseElPlazo) {
    RelojPrueba reloj;
    QWidget ventana;
    int veces = 0;
    trasPrimerCuadro(&ventana, reloj, [&veces] { ++veces; });

    // One millisecond short of the bound and then that last one: the count must go from 0 to 1
    // exactly at the bound.
    reloj.avanzar(plazoPrimerCuadro - Milisegundos(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 0) << "ran before the bound";
    reloj.avanzar(Milisegundos(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 1);
    QPaintEvent pintado(ventana.rect());
    QCoreApplication::sendEvent(&ventana, &pintado);
    reloj.avanzar(plazoPrimerCuadro);
    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 1) << "ran again at a frame or at the next bound";
}

// The window is painted but destroyed before the event loop turns, so the work may already be
// queued. The counter is declared outside the block to outlive the window.
TEST(TrasPrimerCuadro, NadaSiLaVentanaSeVaAntesDelTurno) {
    RelojPrueba reloj;
    int veces = 0;
    {
        QWidget ventana;
        trasPrimerCuadro(&ventana, reloj, [&veces] { ++veces; });
        QPaintEvent pintado(ventana.rect());
        QCoreApplication::sendEvent(&ventana, &pintado);
    }
    reloj.avanzar(plazoPrimerCuadro);
    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 0);
}

} // namespace
