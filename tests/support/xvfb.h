#pragma once

#include <QProcess>
#include <QString>

/// A bare X server of 1280 × 800 on a display number it picks itself, ended with the object.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();

    /// ":<number>", or empty when the server did not start.
    const QString& pantalla() const { return pantalla_; }

private:
    QProcess proceso_;
    QString pantalla_;
};
