#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringView>

/// Creates an sRGB colour from a text "#RRGGBB". The first character is dropped whatever it is;
/// the rest is read as a hexadecimal number up to the first character that is not a hex digit
/// (0 when none is read). Bits 16-23 give red, 8-15 green, 0-7 blue.
QColor colorHex(QStringView texto, qreal alfa = 1.0);

/// The same colour with its alpha replaced by n/255.
QColor a(const QColor& color, int n);

/// The colour blended towards white by f (0 unchanged, 1 white), alpha included.
QColor aclarar(const QColor& color, qreal f);

/// The launcher's palette. Each colour is created once, during static initialisation.
namespace Col {

inline const QColor bg = colorHex(u"#0F0C0A");
inline const QColor bgDeep = colorHex(u"#0B0907");
inline const QColor panel = colorHex(u"#16110D");
inline const QColor line = colorHex(u"#2E241A");
inline const QColor line2 = colorHex(u"#3A2C1C");
inline const QColor ink2 = colorHex(u"#EFE4CF");
inline const QColor soft = colorHex(u"#CDBB98");
inline const QColor muted = colorHex(u"#B3A48C");
inline const QColor muted2 = colorHex(u"#8C7E68");
inline const QColor gold = colorHex(u"#E8A93A");
inline const QColor gold2 = colorHex(u"#F6CF7A");
inline const QColor goldTop = colorHex(u"#F2C462");
inline const QColor goldBottom = colorHex(u"#D98B2B");
inline const QColor goldDark = colorHex(u"#8A5418");
inline const QColor ink = colorHex(u"#1A0F05");
inline const QColor green = colorHex(u"#5BC27A");
inline const QColor red = colorHex(u"#F0765F");

/// Colour of a news category, keys compared exactly. A category that is not here is drawn in
/// soft: `Col::categoria.value(nombre, Col::soft)`.
inline const QMap<QString, QColor> categoria = {
    {QStringLiteral("Actualización"), gold},
    {QStringLiteral("Evento"), red},
    {QStringLiteral("Mantenimiento"), colorHex(u"#8FB4DA")},
    {QStringLiteral("Noticia"), soft},
};

} // namespace Col
