#pragma once

#include <QString>

/// One news item of the server's status document.
struct Noticia {
    QString titulo;
    QString categoria;
    QString fecha;
    QString url;

    bool operator==(const Noticia&) const = default;
};
