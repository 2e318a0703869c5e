#pragma once

#include "base/reloj.h"
#include "estado/estado.h"
#include "red/http.h"
#include "update/motor/motor.h"

/// The launcher without any widget: its state, time source, HTTP service and update engine.
/// The headless mode and the window each own one.
struct NucleoLauncher {
    NucleoLauncher();

    EstadoLauncher estado;
    RelojReal reloj;
    ServicioHttp http;
    MotorActualizacion motor;
};
