/*
 * Keeps a frame around the focused control of the parent window. The application's focusChanged
 * signal leads to seguir, which moves the event filter to the new control and places the frame;
 * later changes to that control return through eventFilter to seguir, and paintEvent just strokes
 * the current rectangle.
 */
#include "display/anillo_foco.h"

#include "dibujo/colores.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

AnilloFoco::AnilloFoco(QWidget* ventana) : QWidget(ventana) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* ahora) { seguir(ahora); });
}

void AnilloFoco::seguir(QWidget* control) {
    if (rodeado_)
        rodeado_->removeEventFilter(this);
    // The window itself, a control of another window and the absence of focus all leave nothing to
    // surround.
    rodeado_ = control && control != parentWidget() && parentWidget()->isAncestorOf(control)
                   ? control
                   : nullptr;
    if (!rodeado_) {
        hide();
        return;
    }
    // A control that is disabled, hidden or moved while it keeps the focus takes the frame
    // along.
    rodeado_->installEventFilter(this);
    const QRect marco(rodeado_->mapTo(parentWidget(), QPoint(0, 0)), rodeado_->size());
    // Each side grows by 3 + 2 = 5 units, so a 100 × 30 control gets a 110 × 40 frame widget.
    setGeometry(
        marco.adjusted(-margen - grosor, -margen - grosor, margen + grosor, margen + grosor));
    setVisible(rodeado_->isVisible() && rodeado_->isEnabled());
    raise();
}

bool AnilloFoco::eventFilter(QObject* objeto, QEvent* evento) {
    switch (evento->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
        if (objeto == rodeado_)
            seguir(rodeado_);
        break;
    default:
        break;
    }
    // The event is only observed: returning true would keep it from the control.
    return false;
}

void AnilloFoco::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(Col::gold2, grosor, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so an inset of half its width, 1 unit, keeps it whole
    // inside the widget.
    p.drawRect(QRectF(rect()).adjusted(grosor / 2.0, grosor / 2.0, -grosor / 2.0, -grosor / 2.0));
}
