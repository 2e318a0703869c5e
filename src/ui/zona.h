#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

/// One clickable region registered by a drawing pass. A disabled zone is drawn and still hit,
/// but shows no hover and cannot be clicked.
struct Zona {
    QString id;
    QRectF rect;
    bool activa = false;
    std::function<void()> accion;
};

/// The zone under a point: the last registered one that holds it, so a zone drawn later wins
/// where zones overlap. The right and bottom edges lie outside a zone.
const Zona* zonaEn(const std::vector<Zona>& zonas, QPointF punto);
