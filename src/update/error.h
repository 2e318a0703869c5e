#pragma once

#include <QString>

#include <stdexcept>

/// The launcher's own failure: a finished Spanish message, shown to the player unchanged.
class ErrorLauncher : public std::runtime_error {
public:
    explicit ErrorLauncher(const QString& mensaje);
    QString mensaje() const;
};

/// A failure reported by the platform (network, file system), carrying its own description.
class ErrorPlataforma : public std::runtime_error {
public:
    explicit ErrorPlataforma(const QString& descripcion);
};

/// The text the player reads for any failure: the message of ErrorLauncher, the platform's
/// description of ErrorPlataforma, or what() of any other exception.
QString descripcion(const std::exception& error);
