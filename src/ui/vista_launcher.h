#pragma once

#include "app/estado.h"

#include <QImage>
#include <QWidget>

/// The launcher's one view: it owns the launcher state, draws it and turns its redraw requests
/// into repaints.
class VistaLauncher : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize tamano{960, 560};

    explicit VistaLauncher(QWidget* padre = nullptr);

    EstadoLauncher& estado() { return estado_; }
    const QImage& fondo() const { return fondo_; }
    const QImage& logo() const { return logo_; }

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    EstadoLauncher estado_;
    QImage fondo_;
    QImage logo_;
};
