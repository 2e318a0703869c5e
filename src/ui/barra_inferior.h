#pragma once

#include "estado/estado.h"
#include "ui/pase.h"

#include <QFont>

/// Whether a bottom-bar button is the plain one or the large gold one.
enum class Estilo { plano, dorado };

/// The bottom bar: the status line, the detail, the progress bar with its percentage, and the
/// REPARAR (REINTENTAR) and JUGAR buttons with their enabled rules.
class BarraInferior {
public:
    BarraInferior(const EstadoLauncher& estado, const AccionesVista& acciones);

    /// Draws the bar from y = T to the view's height H.
    void dibujar(Pase& pase, qreal W, qreal H, qreal T) const;

private:
    void boton(Pase& pase, const QString& id, QRectF r, const QString& etiqueta, Estilo estilo,
               bool activo, const QFont& fuente, std::function<void()> accion) const;

    const EstadoLauncher& estado_;
    const AccionesVista& acciones_;
};
