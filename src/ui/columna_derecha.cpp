/*
 * Lays out the right column from top to bottom with a running y: the logo, a caption, the server
 * panel and up to three news rows. The logo's height sets where the rest begins, so a tall one
 * pushes everything down. What the state does not know yet is drawn as a placeholder. filaNoticia
 * paints one row and adds its zone, cut to the part above the bottom bar. The state, the logo and
 * the actions are held by reference and must outlive the column.
 */
#include "ui/columna_derecha.h"

#include "dibujo/colores.h"
#include "dibujo/fuentes.h"
#include "dibujo/primitivas.h"
#include "ui/cifras.h"
#include "ui/lectura.h"

#include <QLocale>
#include <QPainter>

namespace {

// The column's left edge. The positions 572, 576, 577, 582 and 592 below are written out as
// numbers that rest on it, so moving the column means changing them too.
constexpr qreal x0 = 560;

QColor colorEstado(const EstadoLauncher& e) {
    // Checked before servidorOnline, so a server not heard from yet is not shown as down.
    // palabraEstado tests in the same order, which keeps the word and its colour in agreement.
    if (!e.servidorConocido)
        return Col::muted;
    return e.servidorOnline ? Col::green : Col::red;
}

QString palabraEstado(const EstadoLauncher& e) {
    if (!e.servidorConocido)
        return QStringLiteral("…");
    return e.servidorOnline ? QStringLiteral("Online") : QStringLiteral("Apagado");
}

} // namespace

ColumnaDerecha::ColumnaDerecha(const EstadoLauncher& estado, const QImage& logo,
                               const AccionesVista& acciones)
    : estado_(estado), logo_(logo), acciones_(acciones) {}

void ColumnaDerecha::dibujar(Pase& pase, qreal W) const {
    QPainter& p = pase.p;
    // The column's width, which leaves 34 units free at the right: for W = 1000 it is 406, from
    // 560 to 966.
    const qreal C = W - 594;
    qreal y = 48;
    if (!logo_.isNull() && logo_.width() > 0) {
        // The logo is always 330 wide and keeps its proportions: one of 660 by 200 is drawn 100
        // high, and y moves on to 154. Without a logo the caption starts at 48.
        const qreal h = qreal(logo_.height()) * 330 / logo_.width();
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(x0 + (C - 330) / 2, 48, 330, h), logo_);
        p.restore();
        y = 48 + h + 6;
    }
    textoEn(p, QStringLiteral("SERVIDOR PRIVADO · ENTRE AMIGOS"), fLabel(), Col::gold,
            QRectF(x0, y, C, 20), Alineacion::centrada);

    y += 30;
    const QRectF panel(x0, y, C, 62);
    rellenar(p, panel, a(Col::bg, 205));
    borde(p, panel, a(Col::gold, 82), 1);
    const qreal m = x0 + C / 2;
    p.setPen(QPen(a(Col::gold, 56), 1, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(m, y + 10), QPointF(m, y + 52));
    texto(p, QStringLiteral("SERVIDOR"), fLabel(), Col::muted, {576, y + 10});
    texto(p, QStringLiteral("JUGADORES ONLINE"), fLabel(), Col::muted, {m + 16, y + 10});
    const QColor c = colorEstado(estado_);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(577, y + 37, 9, 9));
    texto(p, palabraEstado(estado_), fValue(), c, {592, y + 28});
    const QString jugadores = estado_.servidorConocido
                                  ? textoCifra(estado_.jugadores, QLocale::system())
                                  : QStringLiteral("…");
    // The count keeps to its half of the panel, with the label's 16-point inset on both sides.
    textoEn(p, jugadores, fValue(), Col::ink2, QRectF(m + 16, y + 28, C / 2 - 32, 40));
    // The places are the two halves of the panel, label included, not just the boxes of the
    // values.
    pase.lugar(Dato::servidor) = QRectF(x0, y, C / 2, panel.height());
    pase.lugar(Dato::jugadores) = QRectF(m, y, C / 2, panel.height());

    y += 80;
    texto(p, QStringLiteral("ÚLTIMAS NOTICIAS"), fLabel(), Col::gold, {x0, y});
    y += 22;
    if (estado_.noticias.isEmpty()) {
        texto(p, QStringLiteral("Cargando noticias…"), fSmall(), Col::muted2, {x0, y + 4});
        return;
    }
    // Rows are 50 high and 58 apart, leaving 8 units between them. The explicit type is needed
    // because 3 is an int and size() is a qsizetype.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, estado_.noticias.size()); ++i) {
        filaNoticia(pase, estado_.noticias[i], y, C);
        y += 58;
    }
}

void ColumnaDerecha::filaNoticia(Pase& pase, const Noticia& noticia, qreal y, qreal C) const {
    QPainter& p = pase.p;
    // Made from the url rather than the row's position, so the id stays with the item when the
    // list shifts.
    const QString id = QStringLiteral("news") + noticia.url;
    const bool encima = pase.hovered(id);
    const QRectF fila(x0, y, C, 50);
    rellenar(p, fila, a(Col::panel, encima ? 230 : 150));
    borde(p, fila, encima ? QColor(0x6B, 0x4E, 0x22) : Col::line, 1);
    // Category and date share the title's line width; what does not fit ends in "…".
    const qreal derecha = 572 + (C - 24);
    const QString categoria = noticia.categoria.toUpper();
    const QRectF cajaCategoria(572, y + 7, C - 24, 16);
    // The colour is looked up by the category as received, not by the upper-case text that is
    // drawn. One without an entry gets Col::soft.
    textoEn(p, categoria, fLabel(), Col::categoria.value(noticia.categoria, Col::soft),
            cajaCategoria);
    const qreal cw = medir(categoria, fLabel()).width();
    // The date starts 10 units after the category and is left out when no width remains. With C =
    // 406 the line ends at 954: a category 80 wide leaves the date 292 units, one 400 wide leaves
    // none.
    if (582 + cw < derecha) {
        textoEn(p, noticia.fecha.toUpper(), fLabel(), Col::muted2,
                QRectF(582 + cw, y + 7, derecha - (582 + cw), 16));
    }
    textoEn(p, noticia.titulo, fNews(), Col::ink2, QRectF(572, y + 24, C - 24, 22));
    // A row that a tall logo pushed under the bottom bar is hidden there, and takes no clicks
    // there either.
    const QRectF visible = fila.intersected(QRectF(fila.left(), 0, fila.width(), altoFondo));
    // A row that starts 20 units above altoFondo keeps a zone 20 high; one that starts at or below
    // it adds none, though it has been painted.
    if (visible.isEmpty())
        return;
    // The action keeps its own copy, since noticia refers to an item of a list that may have
    // changed by the time of the click.
    const QString url = noticia.url;
    pase.zonas.push_back({id, visible, true,
                          [this, url] { acciones_.abrir(url, OrigenEnlace::servidor); },
                          noticia.titulo, Papel::enlace, descripcionNoticia(noticia)});
}
