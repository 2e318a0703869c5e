/*
 * Builds the state from a view size and wires the engine to it.
 */
#include "update/nucleo.h"

NucleoLauncher::NucleoLauncher(QSize vista) : estado(vista), motor(estado, reloj, http) {}
