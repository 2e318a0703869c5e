#pragma once

#include "estado/estado.h"
#include "ui/pase.h"

#include <QImage>

/// Whether a window button closes the launcher or minimises its window.
enum class BotonVentana { minimizar, cerrar };

/// How much taller than the band the background is drawn, so that its margins are cut.
inline constexpr qreal sobreescalaFondo = 1.08;

/// The artwork band behind the top bar and the right column: the background scaled 8 % taller
/// than the band and shaded towards the right and the bottom, at densidad, ancho view units
/// wide. Safe on any thread.
QImage componerFondo(const QImage& fondo, int ancho, qreal densidad);

/// The top bar: the title, the links (site, account, game settings, the community) and the
/// window buttons.
class BarraSuperior {
public:
    BarraSuperior(const EstadoLauncher& estado, const AccionesVista& acciones);

    void dibujar(Pase& pase, qreal W) const;

private:
    qreal enlace(Pase& pase, const QString& id, const QString& etiqueta, qreal x,
                 std::function<void()> accion) const;
    void botonVentana(Pase& pase, const QString& id, QRectF r, BotonVentana tipo,
                      std::function<void()> accion) const;

    const EstadoLauncher& estado_;
    const AccionesVista& acciones_;
};
