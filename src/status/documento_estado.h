#pragma once

#include "estado/noticia.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/// What the server's status document says, each member already read with its fallback.
struct DocumentoEstado {
    bool online = false;
    qint64 jugadores = 0;
    QString discord;
    QList<Noticia> noticias;

    bool operator==(const DocumentoEstado&) const = default;
};

/// Reads the status document. Empty when the body is not JSON or its top level is not an object;
/// wrongly typed members never fail, they fall back to false, 0, empty text or no news.
std::optional<DocumentoEstado> leerDocumentoEstado(const QByteArray& cuerpo);
