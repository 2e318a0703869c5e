#include "ui/vista_launcher.h"

#include <QMouseEvent>
#include <QWindow>

void VistaLauncher::mouseMoveEvent(QMouseEvent* evento) {
    if (arrastreDesde_) {
        window()->move(ventanaDesde_ + evento->globalPosition().toPoint() - *arrastreDesde_);
        return;
    }
    // Hover follows the free pointer only: while a button is held the press owns the pointer.
    if (evento->buttons() != Qt::NoButton)
        return;
    const Zona* z = zona(evento->position());
    std::optional<QString> candidato;
    if (z && z->activa) {
        candidato = z->id;
        setCursor(Qt::PointingHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
    if (candidato == hover_)
        return;
    hover_ = std::move(candidato);
    update();
}

void VistaLauncher::leaveEvent(QEvent*) {
    setCursor(Qt::ArrowCursor);
    if (!hover_)
        return;
    hover_.reset();
    update();
}

void VistaLauncher::mousePressEvent(QMouseEvent* evento) {
    ocultarAnillo();
    if (evento->button() != Qt::LeftButton)
        return;
    if (const Zona* z = zona(evento->position())) {
        pulsado_ = z->id;
        return;
    }
    if (evento->position().y() < altoFondo)
        iniciarArrastre(evento);
}

void VistaLauncher::mouseReleaseEvent(QMouseEvent* evento) {
    if (evento->button() != Qt::LeftButton)
        return;
    arrastreDesde_.reset();
    const Zona* z = zona(evento->position());
    const std::optional<QString> inicio = std::exchange(pulsado_, std::nullopt);
    // The action may redraw (and so rebuild the zone list): run a copy.
    if (z && z->activa && inicio == z->id && z->accion) {
        const std::function<void()> accion = z->accion;
        accion();
    }
}

void VistaLauncher::iniciarArrastre(QMouseEvent* evento) {
    emit arrastreIniciado();
    QWindow* ventana = window()->windowHandle();
    if (ventana && ventana->startSystemMove())
        return;
    // No move from the window system (a bare X server, offscreen): follow the pointer until
    // the button is released.
    arrastreDesde_ = evento->globalPosition().toPoint();
    ventanaDesde_ = window()->pos();
}
