/*
 * Wires state, clock, HTTP service and engine together, then applies the configured proxy.
 */
#include "update/motor/nucleo.h"

NucleoLauncher::NucleoLauncher() : http(reloj), motor(estado, reloj, http) {
    http.usarProxy(estado.config.proxy);
}
