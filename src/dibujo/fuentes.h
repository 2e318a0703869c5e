#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QStringList>

// Sizes of the launcher's fonts are view units (logical pixels), as on a 96-dpi design: a font
// of nominal size n shows its text n × 96/72 logical pixels high whatever the dpi of the screen
// or image it is drawn on. QFont takes pixel sizes only as whole numbers, so a launcher font
// holds the point size n, which is exactly n × 96/72 pixels at 96 dpi; fuenteEn rescales it for
// a device of any other dpi, and metricas measures at 96 dpi. Every primitive of primitivas.h
// does both; code that draws text itself must do the same.

enum class Grosor { normal, negrita };

/// Face names of the condensed candidates, in order of preference.
inline const QStringList condensada = {
    QStringLiteral("Bahnschrift SemiBold SemiConden"),
    QStringLiteral("AvenirNextCondensed-DemiBold"),
    QStringLiteral("HelveticaNeue-CondensedBold"),
};

/// The first of the candidate faces that the font database has, else the system font (bold
/// when negrita), at the nominal size in the sense above. A candidate is a family name
/// ("Segoe UI") or a face name, the family without blanks and the style ("SegoeUI-Semibold").
/// The faces shipped with the launcher (Roboto, Roboto Condensed) are registered first, so
/// they can be candidates too. Needs a QGuiApplication.
QFont fuente(qreal nominal, Grosor grosor, const QStringList& candidatos);

/// Creates the eight fonts of the launcher once, in their fixed order; each candidate list ends
/// with a shipped face, so a machine without the preferred faces still draws the same window. The
/// entry starts it on a worker right after creating the application object (the font database
/// needs one); an accessor called before they are made waits for that call, or makes them.
void crearFuentes();

const QFont& fTitle();
const QFont& fLabel();
const QFont& fValue();
const QFont& fButton();
const QFont& fPlay();
const QFont& fBody();
const QFont& fNews();
const QFont& fSmall();

/// The font to set on a painter of this device so that its text keeps its size in view units.
QFont fuenteEn(const QFont& fuente, const QPaintDevice& dispositivo);

/// Metrics of the font in view units, independent of any screen.
QFontMetricsF metricas(const QFont& fuente);
