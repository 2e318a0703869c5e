/*
 * Composes the shaded artwork band as an image and, separately, draws the links and window buttons
 * of the top bar. componerFondo works only from its arguments, while BarraSuperior paints no
 * background and draws over what the pass already holds. dibujar places the links from left to
 * right, each starting at the x that enlace returned for the one before. Every control is painted
 * and added to pase.zonas in one step; some of the actions stored there capture the bar itself, so
 * it must outlive them.
 */
#include "ui/barra_superior.h"

#include "dibujo/colores.h"
#include "dibujo/fuentes.h"
#include "dibujo/primitivas.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

QImage componerFondo(const QImage& fondo, int ancho, qreal densidad) {
    // Rounded up so that a fractional density leaves no part of the band without pixels: 1001
    // units at 1.5 give 1502 pixels, not 1501.
    QImage imagen(qCeil(ancho * densidad), qCeil(altoFondo * densidad),
                  QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, which then takes view units; the coordinates below need no
    // scaling by densidad.
    imagen.setDevicePixelRatio(densidad);
    QPainter p(&imagen);
    const qreal W = ancho;
    // A new QImage holds undefined pixels, so the whole band is filled first. This colour is also
    // what remains when fondo is null or does not reach the right edge.
    rellenar(p, QRectF(0, 0, W, altoFondo), Col::bg);
    if (!fondo.isNull() && fondo.height() > 0) {
        // 8 % taller than the band and pushed up and left, so its top and left margins are cut.
        const qreal s = qreal(altoFondo) / fondo.height() * sobreescalaFondo;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(-70, -18, fondo.width() * s, fondo.height() * s), fondo);
    }
    // Left to right: clear up to 28 % of the width, nearly covered at 58 % and solid at the edge.
    // For W = 1000 these fall at 280, 580 and 1000.
    degradado(p, QRectF(0, 0, W, altoFondo),
              {a(Col::bg, 0), a(Col::bg, 0), a(Col::bg, 215), Col::bg}, {0, 0.28, 0.58, 1}, {0, 0},
              {W, 0});
    degradado(p, QRectF(0, 0, W, 60), {a(Col::bg, 170), a(Col::bg, 0)}, {0, 1}, {0, 0}, {0, 60});
    degradado(p, QRectF(0, 350, W, 90), {a(Col::bg, 0), Col::bg}, {0, 1}, {0, 350}, {0, altoFondo});
    return imagen;
}

BarraSuperior::BarraSuperior(const EstadoLauncher& estado, const AccionesVista& acciones)
    : estado_(estado), acciones_(acciones) {}

void BarraSuperior::dibujar(Pase& pase, qreal W) const {
    QPainter& p = pase.p;
    texto(p, QStringLiteral("VELMORA  ·  LAUNCHER"), fLabel(), Col::muted, {20, 16});
    const QString sitio = estado_.config.siteUrl;
    qreal x = 190;
    x = enlace(pase, QStringLiteral("web"), QStringLiteral("SITIO WEB"), x,
               [this, sitio] { acciones_.abrir(sitio, OrigenEnlace::configuracion); });
    // The page name is joined on with no separator, so siteUrl has to end in a slash.
    x = enlace(pase, QStringLiteral("cuenta"), QStringLiteral("CREAR CUENTA"), x, [this, sitio] {
        acciones_.abrir(sitio + QStringLiteral("registro"), OrigenEnlace::configuracion);
    });
    x = enlace(pase, QStringLiteral("config"), QStringLiteral("CONFIGURAR JUEGO"), x,
               acciones_.configurarJuego);
    // Last in the row, so leaving it out opens no gap. Its action reads the address when pressed,
    // not when drawn, and the servidor origin makes abrir refuse anything but http and https.
    if (!estado_.discord.isEmpty()) {
        enlace(pase, QStringLiteral("discord"), QStringLiteral("DISCORD"), x,
               [this] { acciones_.abrir(estado_.discord, OrigenEnlace::servidor); });
    }
    botonVentana(pase, QStringLiteral("min"), QRectF(W - 84, 8, 36, 30), BotonVentana::minimizar,
                 acciones_.minimizar);
    botonVentana(pase, QStringLiteral("close"), QRectF(W - 46, 8, 36, 30), BotonVentana::cerrar,
                 acciones_.salir);
}

qreal BarraSuperior::enlace(Pase& pase, const QString& id, const QString& etiqueta, qreal x,
                            std::function<void()> accion) const {
    QPainter& p = pase.p;
    // The zone has 8 units of padding on each side of the text, and 4 more separate it from the
    // next link. A 60-unit label at x = 190 is drawn at 198, takes the zone from 190 to 266 and
    // returns 270.
    const qreal w = medir(etiqueta, fLabel()).width() + 16;
    texto(p, etiqueta, fLabel(), pase.hovered(id) ? Col::gold2 : Col::soft, {x + 8, 16});
    pase.zonas.push_back(
        {id, QRectF(x, 12, w, 24), true, std::move(accion), etiqueta, Papel::enlace, {}});
    return x + w + 4;
}

void BarraSuperior::botonVentana(Pase& pase, const QString& id, QRectF r, BotonVentana tipo,
                                 std::function<void()> accion) const {
    QPainter& p = pase.p;
    const bool encima = pase.hovered(id);
    if (encima) {
        rellenar(p, r, tipo == BotonVentana::cerrar ? QColor(140, 40, 30, 200) : a(Col::gold, 60));
    }
    const qreal mx = r.center().x();
    const qreal my = r.center().y();
    QPainterPath glifo;
    if (tipo == BotonVentana::cerrar) {
        glifo.moveTo(mx - 6, my - 6);
        glifo.lineTo(mx + 6, my + 6);
        glifo.moveTo(mx + 6, my - 6);
        glifo.lineTo(mx - 6, my + 6);
    } else {
        glifo.moveTo(mx - 7, my + 4);
        glifo.lineTo(mx + 7, my + 4);
    }
    // Flat ends: the glyphs end exactly at their points (Qt's default cap would lengthen them).
    p.strokePath(glifo, QPen(encima ? Col::ink2 : Col::soft, 1.6, Qt::SolidLine, Qt::FlatCap));
    // The glyph is a drawn path with no text, so the zone needs a name in words for screen
    // readers.
    const QString nombre =
        tipo == BotonVentana::cerrar ? QStringLiteral("Cerrar") : QStringLiteral("Minimizar");
    pase.zonas.push_back({id, r, true, std::move(accion), nombre, Papel::boton, {}});
}
