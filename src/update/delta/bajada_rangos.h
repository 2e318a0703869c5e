#pragma once

#include "base/error.h"
#include "update/delta/plan_delta.h"
#include "update/transferencia/ritmo.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

class Reloj;
class ServicioHttp;

/// The server answered a range request with the whole file: it does not serve ranges.
class RangosNoAdmitidos : public ErrorLauncher {
public:
    RangosNoAdmitidos();
};

/// Where fetched bytes go: escribir puts a piece at its place (and throws when it cannot),
/// completado is told each range once all its bytes are written.
struct DestinoRangos {
    std::function<void(qint64 posicion, QByteArrayView trozo)> escribir;
    std::function<void(RangoBytes rango)> completado;
};

/// The most ranges asked for in one request: keeps the Range header far below servers' limits.
constexpr int rangosPorPeticion = 32;

/// Fetches byte ranges of the file at url (`largo` bytes long), several per request while the
/// server answers multipart byte ranges, one per request once it does not; read as fast as
/// ritmo allows (none: no cap), which other transfers may share. Throws
/// RangosNoAdmitidos when even a single range comes back as the whole file, ErrorLauncher or
/// ErrorPlataforma for any other failure.
QCoro::Task<> bajarRangos(ServicioHttp& http, Reloj& reloj, QUrl url, QList<RangoBytes> rangos,
                          qint64 largo, std::shared_ptr<Ritmo> ritmo, DestinoRangos destino);
