/*
 * Runs the GoogleTest cases under a QApplication, choosing the offscreen platform beforehand
 * unless the environment already names one.
 */
#include "settings/idioma.h"
#include "update/hash_archivo.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    iniciarOpenSsl();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    cargarIdiomaPlataforma();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
