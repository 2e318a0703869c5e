#include "update/motor/nucleo.h"

NucleoLauncher::NucleoLauncher(QSize vista)
    : estado(vista), http(reloj), motor(estado, reloj, http) {
    http.usarProxy(estado.config.proxy);
}
