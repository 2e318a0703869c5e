/*
 * Takes over the starting configuration and applies partial updates to the status, detail and
 * progress, signalling once per call, after the given fields are stored.
 */
#include "estado/estado.h"

EstadoLauncher::EstadoLauncher(Config config) : config(std::move(config)) {}

void EstadoLauncher::ponerEstado(std::optional<QString> nuevoEstado,
                                 std::optional<QString> nuevoDetalle,
                                 std::optional<qint64> nuevoPorcentaje) {
    if (nuevoEstado)
        estado = std::move(*nuevoEstado);
    if (nuevoDetalle)
        detalle = std::move(*nuevoDetalle);
    if (nuevoPorcentaje)
        porcentaje = *nuevoPorcentaje;
    avisar(Cambio::lineaActualizacion);
}
