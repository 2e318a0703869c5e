#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

/// What a zone is to a screen reader.
enum class Papel { boton, enlace };

/// One clickable region registered by a drawing pass. A disabled zone is drawn and still hit,
/// but shows no hover and cannot be clicked. The name is what a screen reader says for it: the
/// text drawn on it, or what its glyph means.
struct Zona {
    QString id;
    QRectF rect;
    bool activa = false;
    std::function<void()> accion;
    QString nombre;
    Papel papel = Papel::boton;
    /// What a screen reader adds to the name (a news row's category and date).
    QString descripcion;
};

/// The zone under a point: the last registered one that holds it, so a zone drawn later wins
/// where zones overlap. The right and bottom edges lie outside a zone.
const Zona* zonaEn(const std::vector<Zona>& zonas, QPointF punto);
