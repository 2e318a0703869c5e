#include "dibujo/configuracion_fuentes.h"

// Core Text reads the system's fonts on demand: nothing to start ahead.
void adelantarConfiguracionFuentes() {}

void esperarConfiguracionFuentes() {}
