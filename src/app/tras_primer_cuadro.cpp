/*
 * Runs one job after a widget's first paint event or after a deadline, whichever comes first. An
 * event filter and the deadline both lead to hacer(), where trabajo_ doubles as the flag for work
 * still pending.
 */
#include "app/tras_primer_cuadro.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

class TrasPrimerCuadro : public QObject {
public:
    TrasPrimerCuadro(QWidget* widget, Reloj& reloj, std::function<void()> trabajo)
        : QObject(widget), widget_(widget), trabajo_(std::move(trabajo)),
          plazo_(reloj.cada(plazoPrimerCuadro, [this] { hacer(); })) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() == QEvent::Paint)
            hacer();
        return false;
    }

private:
    /// Once, whichever comes first; this object goes later, not inside the timer's call.
    void hacer() {
        if (!trabajo_)
            return;
        widget_->removeEventFilter(this);
        // The filter sees the paint event before the widget does, so the zero timer lets that
        // paint finish first.
        QTimer::singleShot(0, widget_, std::move(trabajo_));
        // A moved-from std::function has an unspecified state; clearing it makes the check above
        // reliable until the deferred deletion.
        trabajo_ = nullptr;
        deleteLater();
    }

    QWidget* const widget_;
    std::function<void()> trabajo_;
    const std::unique_ptr<Latido> plazo_;
};

} // namespace

void trasPrimerCuadro(QWidget* widget, Reloj& reloj, std::function<void()> trabajo) {
    new TrasPrimerCuadro(widget, reloj, std::move(trabajo));
}
