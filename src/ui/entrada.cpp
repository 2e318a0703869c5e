#include "ui/vista_launcher.h"

#include <QKeyEvent>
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
    foco_.ocultar();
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

void VistaLauncher::keyPressEvent(QKeyEvent* evento) {
    const int tecla = evento->key();
    const bool intro = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    if (!intro && tecla != Qt::Key_Space) {
        QWidget::keyPressEvent(evento);
        return;
    }
    // Return and Space act on the control the ring shows; without a ring Return plays.
    qsizetype indice = foco_.visible() ? foco_.indice() : -1;
    if (indice < 0 && intro) {
        for (qsizetype i = 0; i < qsizetype(zonas_.size()); ++i) {
            if (zonas_[size_t(i)].id == QStringLiteral("play"))
                indice = i;
        }
    }
    if (indice >= 0)
        pulsarZona(indice);
}

bool VistaLauncher::focusNextPrevChild(bool siguiente) {
    foco_.mover(siguiente ? 1 : -1);
    return true;
}

const Zona* VistaLauncher::zonaConFoco() const {
    const qsizetype indice = foco_.indice();
    return indice < 0 ? nullptr : &zonas_[size_t(indice)];
}

void VistaLauncher::pulsarZona(qsizetype indice) {
    if (indice < 0 || indice >= qsizetype(zonas_.size()))
        return;
    const Zona& zona = zonas_[size_t(indice)];
    if (!zona.activa || !zona.accion)
        return;
    // The action may redraw (and so rebuild the zone list): run a copy.
    const std::function<void()> accion = zona.accion;
    accion();
}
