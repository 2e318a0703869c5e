#include "status/recarga_noticias.h"

#include "status/estado_servidor.h"

#include <QCoro/QCoroTask>

RecargaNoticias::RecargaNoticias(EstadoLauncher& estado, ServicioHttp& http, Reloj& reloj)
    : estado_(estado), http_(http), latido_(reloj.cada(intervalo, [this] { recargar(); })) {}

RecargaNoticias::~RecargaNoticias() = default;

void RecargaNoticias::recargar() {
    if (cargando_)
        return;
    cargando_ = true;
    // The load itself runs on if this object goes first; only the flag is tied to it.
    QCoro::connect(cargarNoticias(estado_, http_), this, [this] { cargando_ = false; });
}
