#pragma once

#include "ui/lectura.h"
#include "ui/zona.h"

#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

/// Height of the artwork above the bottom bar; the bottom band starts there.
inline constexpr int altoFondo = 440;

/// Where a link's text comes from: the operator's launcher.cfg, or the server's status document,
/// whose links are only trusted as web addresses.
enum class OrigenEnlace { configuracion, servidor };

/// What the drawn controls do; the view gives its regions these.
struct AccionesVista {
    std::function<void(const QString& texto, OrigenEnlace origen)> abrir;
    std::function<void()> configurarJuego;
    std::function<void()> minimizar;
    std::function<void()> salir;
    std::function<void()> reparar;
    std::function<void()> jugar;
};

/// One drawing pass of the view: its painter and the hover it draws, and what the regions
/// register as they draw: the clickable zones, and where each piece of the state that a screen
/// reader reads lies.
struct Pase {
    QPainter& p;
    const std::optional<QString>& hover;
    std::vector<Zona>& zonas;
    std::array<QRectF, datosLeidos>& lugares;

    bool hovered(const QString& id) const { return hover == id; }
    QRectF& lugar(Dato dato) { return lugares[size_t(dato)]; }
};
