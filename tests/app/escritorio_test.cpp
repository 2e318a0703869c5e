#include "app/escritorio.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// The test program lives in build/tests, beside build/bin: the build tree's share/icons is its
// ../share/icons too, as an installed launcher's is.
TEST(Escritorio, IconoDeTodosLosTamanosYNombreDelArchivoDeEscritorio) {
    integrarEscritorio();

    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral(VELMORA_ID));
    const QList<QSize> tamanos = QGuiApplication::windowIcon().availableSizes();
    for (const int lado : {16, 32, 48, 256, 512})
        EXPECT_TRUE(tamanos.contains(QSize(lado, lado))) << lado;
}

} // namespace
