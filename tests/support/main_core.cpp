#include "settings/idioma.h"
#include "update/hash_archivo.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    iniciarOpenSsl();
    QCoreApplication app(argc, argv);
    cargarIdiomaPlataforma();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
