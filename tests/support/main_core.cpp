#include "settings/idioma.h"
#include "update/integridad/hash_archivo.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    iniciarOpenSsl();
    // The support log of every launcher a test runs, in process or as a child, goes here rather
    // than into the user's own state folder.
    const QTemporaryDir estado;
    qputenv("XDG_STATE_HOME", QFile::encodeName(estado.path()));
    QCoreApplication app(argc, argv);
    cargarIdiomaPlataforma();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
