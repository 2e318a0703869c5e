#pragma once

#include "base/reloj.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

/// The local channel of the launcher window that holds a data folder, named after the folder: a
/// later window start on the same folder asks the running window to come to the front rather
/// than open a second one.
class CanalVentana : public QObject {
    Q_OBJECT

public:
    explicit CanalVentana(const QString& carpeta);

    /// Starts answering. The caller holds the folder's lock, so a channel still there belongs to
    /// a launcher that is gone or ending: it is replaced.
    bool escuchar();
    /// Stops answering, so that a new launcher instance can take the channel over.
    void callar() { servidor_.close(); }
    /// Asks the window that holds the folder to come to the front; true once it has answered.
    /// A channel not there yet is asked again; blocks for at most espera; needs no event loop.
    bool pedirMostrar(Milisegundos espera) const;

    const QString& nombre() const { return nombre_; }

signals:
    /// A later start asked this window to come to the front.
    void mostrarPedido();

private:
    void atender();

    QString nombre_;
    QLocalServer servidor_;
};
