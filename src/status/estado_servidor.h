#pragma once

#include "status/documento_estado.h"

#include <QCoro/QCoroTask>

class EstadoLauncher;
class ServicioHttp;

/// Fetches siteUrl + "api/launcher" once and stores what it says in the launcher state, then asks
/// for a redraw of the whole view. Never fails: a failed load only clears servidorConocido. The
/// state must outlive the load.
QCoro::Task<> cargarNoticias(EstadoLauncher& estado, ServicioHttp& http);
