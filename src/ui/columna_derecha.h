#pragma once

#include "estado/estado.h"
#include "ui/pase.h"

#include <QImage>

/// The right column: the server's logo and tagline, the panel with the server's state and the
/// player count, and up to three news rows.
class ColumnaDerecha {
public:
    ColumnaDerecha(const EstadoLauncher& estado, const QImage& logo, const AccionesVista& acciones);

    void dibujar(Pase& pase, qreal W) const;

private:
    void filaNoticia(Pase& pase, const Noticia& noticia, qreal y, qreal C) const;

    const EstadoLauncher& estado_;
    const QImage& logo_;
    const AccionesVista& acciones_;
};
