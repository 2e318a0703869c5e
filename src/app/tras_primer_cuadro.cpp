#include "app/tras_primer_cuadro.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class TrasPrimerCuadro : public QObject {
public:
    TrasPrimerCuadro(QWidget* widget, std::function<void()> trabajo)
        : QObject(widget), trabajo_(std::move(trabajo)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Paint) {
            objeto->removeEventFilter(this);
            QTimer::singleShot(0, objeto, std::move(trabajo_));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> trabajo_;
};

} // namespace

void trasPrimerCuadro(QWidget* widget, std::function<void()> trabajo) {
    new TrasPrimerCuadro(widget, std::move(trabajo));
}
