#pragma once

#include "ui/zona.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

/// The keyboard's focus ring over the zones of the last drawing pass: Tab and Shift+Tab move it
/// through the enabled zones in reading order; it is shown only once the keyboard has been used,
/// until the next press of the pointer; when its zone is disabled or gone it goes on to the next
/// enabled one in the order the player last saw.
class FocoTeclado {
public:
    /// avisar is told of every change the view must redraw; anunciar of the zone that takes the
    /// focus, for screen readers.
    FocoTeclado(const std::vector<Zona>& zonas, std::function<void()> avisar,
                std::function<void(qsizetype)> anunciar);

    /// One step forwards (1) or backwards (-1).
    void mover(int paso);
    /// After a drawing pass: keeps the focus off a zone that is gone or disabled.
    void seguir();
    /// Draws the ring when it is shown and the view has the keyboard.
    void dibujar(QPainter& p, bool conTeclado) const;
    /// The pointer was pressed: the ring goes until the keyboard is used again.
    void ocultar();

    bool visible() const { return visible_; }
    /// The zone with the focus, as an index of the zones; -1 for none.
    qsizetype indice() const;

private:
    void poner(qsizetype zona);
    void recordarSiguientes(qsizetype zona);

    const std::vector<Zona>& zonas_;
    std::function<void()> avisar_;
    std::function<void(qsizetype)> anunciar_;
    // The focused zone by its id and, for rows sharing an id, which of them; and the ids that
    // followed it in the last pass, in reading order and round to it.
    struct Foco {
        QString id;
        int orden = 0;
        QStringList siguientes;
    };
    std::optional<Foco> foco_;
    bool visible_ = false;
};
