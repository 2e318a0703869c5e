#pragma once

#include "update/manifiesto.h"
#include "update/transferencia/ritmo.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class Reloj;
class ServicioHttp;

/// Files smaller than this are fetched whole: their control file would save little.
constexpr qint64 minimoDelta = 1LL << 20;

/// Where the control file of a file is published: its remote URL followed by ".zsync".
QUrl urlControl(const QUrl& url);

/// Tries to build the new file of `entrada` in its part file from the older copy `viejo` at the
/// destination: reads the control file at the remote URL followed by ".zsync", reuses the blocks
/// found in the old copy, fetches the missing ranges and verifies the SHA-256. True when the
/// part file holds the verified file. False whenever it cannot (no old copy, a small file, no
/// usable control file, a server without ranges, a failed transfer, a wrong result): the part
/// file is then left as the plain download can resume it, its verified start kept. Reports the
/// bytes of the file known so far (reused or fetched) to progreso. Ranges are read at most
/// as fast as ritmo allows (none: no cap). Never throws.
QCoro::Task<bool> bajarDelta(ServicioHttp& http, Reloj& reloj, Entrada entrada, QUrl url,
                             QString viejo, QString parte, std::shared_ptr<Ritmo> ritmo,
                             std::function<void(qint64)> progreso);
