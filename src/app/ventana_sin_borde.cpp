/*
 * Wraps one view in a frameless top-level window with its own background colour, and centres that
 * window before showing it.
 */
#include "app/ventana_sin_borde.h"

#include "dibujo/colores.h"
#include "settings/soporte.h"

#include <QScreen>
#include <QVBoxLayout>

VentanaSinBorde::VentanaSinBorde(QWidget* vista)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint) {
    setWindowTitle(nombreApp);
    // The view's size is read once, here, so it must already be final.
    setFixedSize(vista->size());
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, Col::bg);
    setPalette(paleta);
    setAutoFillBackground(true);
    auto* disposicion = new QVBoxLayout(this);
    disposicion->setContentsMargins(0, 0, 0, 0);
    // The layout makes the view a child of this window, which then deletes it.
    disposicion->addWidget(vista);
}

void VentanaSinBorde::mostrar() {
    if (const QScreen* pantalla = screen()) {
        QRect marco = frameGeometry();
        marco.moveCenter(pantalla->availableGeometry().center());
        move(marco.topLeft());
    }
    show();
    raise();
    activateWindow();
}
