#pragma once

#include "app/velocimetro.h"
#include "base/reloj.h"
#include "estado/estado.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

/// The headless mode's progress for scripts: one JSON object per line, printed whenever the
/// status or the detail text changes, with the fields "estado", "detalle", "porcentaje",
/// "bytesHechos", "bytesTotales", "velocidad" (bytes per second over the last second) and
/// "restante" (seconds, smoothed); the last two are null while unknown.
class InformeJson {
public:
    InformeJson(const EstadoLauncher& estado, const Reloj& reloj);

    /// Takes a redraw request of the state; answers the line to print, if any (without its
    /// line break).
    std::optional<QByteArray> alRedibujar();

private:
    const EstadoLauncher& estado_;
    const Reloj& reloj_;
    Velocimetro velocimetro_;
    std::optional<std::pair<QString, QString>> ultimo_;
};
