#include "ui/vista_launcher.h"

#include "ui/imagenes.h"

#include <QPainter>

VistaLauncher::VistaLauncher(QWidget* padre)
    : QWidget(padre), estado_(tamano), fondo_(cargarImagen(QStringLiteral("guerrero.jpg"))),
      logo_(cargarImagen(QStringLiteral("logo.png"))) {
    setFixedSize(tamano);
    setMouseTracking(true);
    connect(&estado_, &EstadoLauncher::redibujoPedido, this,
            [this](QRect region) { update(region); });
}

void VistaLauncher::paintEvent(QPaintEvent*) {
    QPainter pintor(this);
    pintor.fillRect(rect(), QColor(0x0F, 0x0C, 0x0A));
}
