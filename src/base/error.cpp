/*
 * Keeps each exception's text twice, as UTF-8 for what() and as a QString for display, and picks
 * the display text by the exception's dynamic type.
 */
#include "base/error.h"

#include "base/plataforma.h"

ErrorLauncher::ErrorLauncher(const QString& mensaje)
    : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}

QString ErrorLauncher::mensaje() const {
    return mensaje_;
}

// For example, "No se pudo abrir", "/a/b" and ENOSPC give "No se pudo abrir /a/b (No queda espacio
// en el dispositivo)."
ErrorLocal::ErrorLocal(const QString& accion, const QString& ruta, int numero)
    : ErrorLauncher(accion + u' ' + ruta + QStringLiteral(" (") + descripcionErrno(numero) +
                    QStringLiteral(").")) {}

ErrorPlataforma::ErrorPlataforma(const QString& descripcion)
    : std::runtime_error(descripcion.toStdString()), descripcion_(descripcion) {}

QString ErrorPlataforma::descripcion() const {
    return descripcion_;
}

QString descripcion(const std::exception& error) {
    // ErrorLocal matches here too, through its base class.
    if (const auto* propio = dynamic_cast<const ErrorLauncher*>(&error))
        return propio->mensaje();
    if (const auto* plataforma = dynamic_cast<const ErrorPlataforma*>(&error))
        return plataforma->descripcion();
    return QString::fromUtf8(error.what());
}
