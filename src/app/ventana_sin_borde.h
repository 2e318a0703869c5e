#pragma once

#include <QWidget>

/// The launcher's main window: no title bar and no frame, a fixed size, minimisable, and still
/// able to become the active window.
class VentanaSinBorde : public QWidget {
    Q_OBJECT

public:
    /// Makes a window around the view, titled nombreApp, sized to the view.
    explicit VentanaSinBorde(QWidget* vista);

    /// Centres the window on its screen, shows it and brings it to the front, active.
    void mostrar();
};
