#include "estado/estado.h"

EstadoLauncher::EstadoLauncher(QSize vista, Config config)
    : config(std::move(config)), vista_(vista) {}

void EstadoLauncher::ponerEstado(std::optional<QString> nuevoEstado,
                                 std::optional<QString> nuevoDetalle,
                                 std::optional<qint64> nuevoPorcentaje) {
    if (nuevoEstado)
        estado = std::move(*nuevoEstado);
    if (nuevoDetalle)
        detalle = std::move(*nuevoDetalle);
    if (nuevoPorcentaje)
        porcentaje = *nuevoPorcentaje;
    pedirRedibujoBanda();
}

void EstadoLauncher::pedirRedibujo() {
    emit redibujoPedido(rectVista());
}

void EstadoLauncher::pedirRedibujoBanda() {
    emit redibujoPedido(rectBanda());
}

QRect EstadoLauncher::rectBanda() const {
    return {0, altoFondo, vista_.width(), vista_.height() - altoFondo};
}
