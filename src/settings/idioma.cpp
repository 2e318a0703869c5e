/*
 * Installs Qt's Spanish texts if their catalogue loads; otherwise messages stay as they were.
 */
#include "settings/idioma.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void cargarIdiomaPlataforma() {
    // Parented to the application, since installTranslator takes no ownership.
    auto* traductor = new QTranslator(QCoreApplication::instance());
    if (traductor->load(QStringLiteral("qtbase_es"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(traductor);
}
