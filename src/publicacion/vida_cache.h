#pragma once

#include "publicacion/conexion_sonda.h"

#include <optional>

/// How long a shared cache (a CDN edge, a caching proxy) may hand an answer out without asking
/// its server again, in seconds, from its Cache-Control (s-maxage before max-age; no-store,
/// no-cache and private allow none), else from Expires against Date. Nothing when the headers do
/// not say: every cache then picks a time of its own.
std::optional<qint64> vidaEnCache(const CabeceraHttp& cabecera);

/// Whether the answer came through a cache: one that tells its age or names itself.
bool pasoPorCache(const CabeceraHttp& cabecera);
