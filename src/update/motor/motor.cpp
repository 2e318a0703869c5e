#include "update/motor/motor.h"

MotorActualizacion::MotorActualizacion(EstadoLauncher& estado, Reloj& reloj, ServicioHttp& http)
    : estado_(estado), reloj_(reloj), http_(http) {}
