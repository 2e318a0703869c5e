/*
 * Draws the bottom bar from the state as it stands on each pass, and in the same pass records
 * where each shown datum lies and which zones its buttons take. dibujar paints the background
 * first and the texts and the progress over it, then leaves both buttons to boton, which paints
 * one and appends its zone to pase.zonas. The bar keeps nothing between passes: it holds the state
 * and the actions by reference, so both must outlive it.
 */
#include "ui/barra_inferior.h"

#include "base/texto.h"
#include "dibujo/colores.h"
#include "dibujo/fuentes.h"
#include "dibujo/primitivas.h"

#include <QPainter>

#include <algorithm>

BarraInferior::BarraInferior(const EstadoLauncher& estado, const AccionesVista& acciones)
    : estado_(estado), acciones_(acciones) {}

void BarraInferior::dibujar(Pase& pase, qreal W, qreal H, qreal T) const {
    QPainter& p = pase.p;
    const qint64 porcentaje = estado_.porcentaje;
    const qreal lleno = qreal(std::clamp<qint64>(porcentaje, 0, 100));
    const bool reparable = !estado_.ocupado;
    // A failure lifts the block that being busy puts on JUGAR, but puedeJugar is needed in either
    // case. With ocupado, fallo and puedeJugar all true, JUGAR is enabled while the repair button
    // is not.
    const bool jugable = estado_.puedeJugar && (!estado_.ocupado || estado_.fallo);

    rellenar(p, QRectF(0, T, W, H - T), Col::bgDeep);
    p.setPen(QPen(Col::line, 1));
    p.drawLine(QPointF(0, T + 0.5), QPointF(W, T + 0.5));
    // A path quoted in the detail may hold a direction override that would reorder the line.
    texto(p, escaparControles(estado_.estado), fTitle(), estado_.fallo ? Col::red : Col::ink2,
          {30, T + 22});
    textoEn(p, escaparControles(estado_.detalle), fBody(), Col::muted,
            QRectF(30, T + 60, W - 370, 20));
    // Measured from the same escaped string and font as the text drawn above, so the place matches
    // what is on screen. The raw string could have another width.
    pase.lugar(Dato::estado) =
        QRectF(QPointF(30, T + 22), medir(escaparControles(estado_.estado), fTitle()));
    pase.lugar(Dato::detalle) = QRectF(30, T + 60, W - 370, 20);

    const QRectF pista(30, T + 88, W - 370, 12);
    rellenar(p, pista, Col::panel);
    borde(p, pista, Col::line2, 1);
    pase.lugar(Dato::progreso) = pista;
    // The 2 units taken off leave a margin inside the track. For W = 1000 the track is 630 wide,
    // so 50 % fills 314 and 100 % fills 628.
    const qreal f = lleno * (pista.width() - 2) / 100;
    if (f > 0) {
        // One point in from the left and top, down to the track's bottom edge.
        const QRectF relleno(pista.left() + 1, pista.top() + 1, f, pista.height() - 1);
        // The gradient runs over the fill, not the whole track, so goldTop lies at the fill's
        // right end at any percentage.
        degradado(p, relleno, {QColor(0xB8, 0x74, 0x1F), Col::goldTop}, {0, 1}, {relleno.left(), 0},
                  {relleno.right(), 0});
    }
    texto(p, QString::number(porcentaje) + u'%', fLabel(), Col::soft, {W - 340 + 10, T + 87});

    // Both buttons are centred on T + 62 (34 + 56 / 2 and 26 + 72 / 2), with 12 units between
    // them. A change to one height needs a new top offset to keep them level.
    boton(pase, QStringLiteral("repair"), QRectF(W - 300, T + 34, 112, 56),
          estado_.fallo ? QStringLiteral("REINTENTAR") : QStringLiteral("REPARAR"), Estilo::plano,
          reparable, fButton(), acciones_.reparar);
    boton(pase, QStringLiteral("play"), QRectF(W - 176, T + 26, 146, 72), QStringLiteral("JUGAR"),
          Estilo::dorado, jugable, fPlay(), acciones_.jugar);
}

void BarraInferior::boton(Pase& pase, const QString& id, QRectF r, const QString& etiqueta,
                          Estilo estilo, bool activo, const QFont& fuente,
                          std::function<void()> accion) const {
    QPainter& p = pase.p;
    // A disabled button never counts as hovered, so it keeps its dull colours under the pointer.
    const bool encima = activo && pase.hovered(id);
    if (estilo == Estilo::plano) {
        rellenar(p, r, encima ? a(Col::gold, 31) : a(Col::bg, 128));
        borde(p, r, activo ? a(Col::gold, 140) : Col::line2, 1);
        textoEn(p, etiqueta, fuente, activo ? Col::gold2 : Col::muted2, r, Alineacion::centrada,
                Vertical::centrada);
    } else {
        QColor arriba(0x5A, 0x4A, 0x33);
        QColor abajo(0x3D, 0x31, 0x22);
        int brillo = 0;
        if (activo) {
            arriba = encima ? aclarar(Col::goldTop, 0.15) : Col::goldTop;
            abajo = encima ? aclarar(Col::goldBottom, 0.10) : Col::goldBottom;
            brillo = encima ? 90 : 50;
        }
        degradado(p, r, {arriba, abajo}, {0, 1}, {0, r.top()}, {0, r.bottom()});
        borde(p, r, activo ? Col::goldDark : Col::line2, 1);
        if (activo) {
            // A rectangle path has square corners; Qt's default join would bevel them.
            p.setPen(
                QPen(a(Col::goldBottom, brillo), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
            // The 3-unit pen runs 2 units outside r, so the glow covers from 0.5 to 3.5 units
            // beyond the button. It is not part of the zone, which stays r.
            p.drawRect(r.adjusted(-2, -2, 2, 2));
        }
        textoEn(p, etiqueta, fuente, activo ? Col::ink : Col::muted2, r, Alineacion::centrada,
                Vertical::centrada);
    }
    // A disabled button is recorded too, with activo false, so the number and order of zones do
    // not depend on what is enabled.
    pase.zonas.push_back({id, r, activo, std::move(accion), etiqueta, Papel::boton, {}});
}
