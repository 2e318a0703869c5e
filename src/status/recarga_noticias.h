#pragma once

#include "base/reloj.h"

#include <QObject>

#include <chrono>
#include <memory>

class EstadoLauncher;
class ServicioHttp;

/// Keeps the server status and the news fresh while the window is open: loads the status
/// document again every ten minutes and whenever asked (the repair and retry buttons), one load
/// at a time. What the window shows stays as it is until a load has ended.
class RecargaNoticias : public QObject {
    Q_OBJECT

public:
    static constexpr Milisegundos intervalo = std::chrono::minutes(10);

    /// Starts the ten-minute timer on the given time source. All three must outlive this object.
    RecargaNoticias(EstadoLauncher& estado, ServicioHttp& http, Reloj& reloj);
    ~RecargaNoticias() override;

    /// Starts a load, unless one is still running (its result is as fresh).
    void recargar();
    bool cargando() const { return cargando_; }

private:
    EstadoLauncher& estado_;
    ServicioHttp& http_;
    std::unique_ptr<Latido> latido_;
    bool cargando_ = false;
};
