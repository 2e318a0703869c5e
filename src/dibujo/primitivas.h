#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The drawing primitives of the launcher view. Coordinates are view units, origin top-left.
// Each leaves the painter's state as it found it.

enum class Alineacion { izquierda, centrada };
enum class Vertical { arriba, centrada };

/// Draws the text on one line without width limit, the top-left of its line box at the point.
void texto(QPainter& pintor, const QString& contenido, const QFont& fuente, const QColor& color,
           QPointF punto);

/// Width and height of the text's line box in the font.
QSizeF medir(const QString& contenido, const QFont& fuente);

/// Draws the text on one line inside the rectangle, left-aligned or centred, cut at the end
/// with "…" when it does not fit. With Vertical::centrada the line box is centred on the
/// rectangle's middle line, whatever the rectangle's height; otherwise it starts at its top.
void textoEn(QPainter& pintor, const QString& contenido, const QFont& fuente, const QColor& color,
             const QRectF& rect, Alineacion alineacion = Alineacion::izquierda,
             Vertical vertical = Vertical::arriba);

/// Fills the rectangle with the colour, source over.
void rellenar(QPainter& pintor, const QRectF& rect, const QColor& color);

/// Strokes an outline that lies entirely inside the rectangle: the rectangle inset by half the
/// line width.
void borde(QPainter& pintor, const QRectF& rect, const QColor& color, qreal ancho = 1);

/// Paints a linear sRGB gradient from desde to hasta restricted to the rectangle, the first
/// colour extended before desde and the last beyond hasta. Colours and locations (0-1) pair up
/// one to one; nothing is drawn when the lists are empty or of different lengths.
void degradado(QPainter& pintor, const QRectF& rect, const QList<QColor>& colores,
               const QList<qreal>& ubicaciones, QPointF desde, QPointF hasta);
