#pragma once

#include <QString>

#include <stdexcept>

/// The launcher's own failure: a finished Spanish message, shown to the player unchanged.
class ErrorLauncher : public std::runtime_error {
public:
    explicit ErrorLauncher(const QString& mensaje);
    QString mensaje() const;

private:
    // The whole text: what() would end it at a NUL that the message quotes.
    QString mensaje_;
};

/// A failure of the local disk (a folder in the way, no space left, a read-only folder, a name
/// too long): another attempt cannot help, so a download stops at once instead of retrying. The
/// message names the file and the system's reason.
class ErrorLocal : public ErrorLauncher {
public:
    /// "<accion> <ruta> (<the Spanish text of numero>)."
    ErrorLocal(const QString& accion, const QString& ruta, int numero);
};

/// A failure reported by the platform (network, file system), carrying its own description.
class ErrorPlataforma : public std::runtime_error {
public:
    explicit ErrorPlataforma(const QString& descripcion);
    QString descripcion() const;

private:
    QString descripcion_;
};

/// The text the player reads for any failure: the message of ErrorLauncher, the platform's
/// description of ErrorPlataforma, or what() of any other exception.
QString descripcion(const std::exception& error);
