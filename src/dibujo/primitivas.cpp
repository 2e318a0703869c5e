#include "dibujo/primitivas.h"

#include "dibujo/fuentes.h"

#include <QLinearGradient>
#include <QPainterPath>

void texto(QPainter& pintor, const QString& contenido, const QFont& fuente, const QColor& color,
           QPointF punto) {
    if (!pintor.isActive())
        return;
    const QFont enDispositivo = fuenteEn(fuente, *pintor.device());
    const QFontMetricsF fm(enDispositivo, pintor.device());
    pintor.save();
    pintor.setFont(enDispositivo);
    pintor.setPen(color);
    pintor.drawText(QPointF(punto.x(), punto.y() + fm.ascent()), contenido);
    pintor.restore();
}

QSizeF medir(const QString& contenido, const QFont& fuente) {
    return metricas(fuente).size(Qt::TextSingleLine, contenido);
}

void textoEn(QPainter& pintor, const QString& contenido, const QFont& fuente, const QColor& color,
             const QRectF& rect, Alineacion alineacion, Vertical vertical) {
    if (!pintor.isActive())
        return;
    const QFont enDispositivo = fuenteEn(fuente, *pintor.device());
    const QFontMetricsF fm(enDispositivo, pintor.device());
    QRectF caja = rect;
    if (vertical == Vertical::centrada)
        caja = QRectF(rect.left(), rect.center().y() - fm.height() / 2, rect.width(), fm.height());
    const QString cortado =
        fm.elidedText(contenido, Qt::ElideRight, caja.width(), Qt::TextSingleLine);
    const int horizontal = alineacion == Alineacion::centrada ? Qt::AlignHCenter : Qt::AlignLeft;
    pintor.save();
    pintor.setFont(enDispositivo);
    pintor.setPen(color);
    // The line is never clipped to the box: a box lower than the line still shows it whole,
    // and the width is already taken care of by the cut.
    pintor.drawText(caja, horizontal | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                    cortado);
    pintor.restore();
}

void rellenar(QPainter& pintor, const QRectF& rect, const QColor& color) {
    if (!pintor.isActive())
        return;
    pintor.save();
    pintor.setCompositionMode(QPainter::CompositionMode_SourceOver);
    pintor.fillRect(rect, color);
    pintor.restore();
}

void borde(QPainter& pintor, const QRectF& rect, const QColor& color, qreal ancho) {
    if (!pintor.isActive())
        return;
    // The stroke of the rectangle inset by ancho/2, with mitred corners, is exactly the ring
    // between the rectangle and the one inset by ancho. Filling that ring avoids Qt's thin-pen
    // stroker, which leaves the corners of a one-unit outline partly uncovered.
    QPainterPath anillo;
    anillo.setFillRule(Qt::OddEvenFill);
    anillo.addRect(rect);
    const QRectF interior = rect.adjusted(ancho, ancho, -ancho, -ancho);
    if (interior.width() > 0 && interior.height() > 0)
        anillo.addRect(interior);
    pintor.save();
    // Antialiased, a whole width on a whole-unit rectangle covers whole pixels.
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setCompositionMode(QPainter::CompositionMode_SourceOver);
    pintor.fillPath(anillo, color);
    pintor.restore();
}

void degradado(QPainter& pintor, const QRectF& rect, const QList<QColor>& colores,
               const QList<qreal>& ubicaciones, QPointF desde, QPointF hasta) {
    if (colores.isEmpty() || colores.size() != ubicaciones.size())
        return;
    if (!pintor.isActive())
        return;
    QLinearGradient gradiente(desde, hasta);
    gradiente.setSpread(QGradient::PadSpread);
    for (qsizetype i = 0; i < colores.size(); ++i)
        gradiente.setColorAt(ubicaciones[i], colores[i]);
    pintor.save();
    pintor.setClipRect(rect, Qt::IntersectClip);
    pintor.setCompositionMode(QPainter::CompositionMode_SourceOver);
    pintor.fillRect(rect, gradiente);
    pintor.restore();
}
