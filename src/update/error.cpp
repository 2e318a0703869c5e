/*
 * Messages are stored as UTF-8 inside std::runtime_error and decoded from what() as UTF-8, so
 * accented text survives the round trip.
 */
#include "update/error.h"

ErrorLauncher::ErrorLauncher(const QString& mensaje) : std::runtime_error(mensaje.toStdString()) {}

QString ErrorLauncher::mensaje() const {
    return QString::fromUtf8(what());
}

ErrorPlataforma::ErrorPlataforma(const QString& descripcion)
    : std::runtime_error(descripcion.toStdString()) {}

QString descripcion(const std::exception& error) {
    return QString::fromUtf8(error.what());
}
