/*
 * Builds the launcher's set of fonts once and hands it out by reference, and fits a font to the
 * dpi of the device it is drawn on. The accessors go through creadas(), which calls crearFuentes()
 * if nobody has yet, so no order of calls is needed beyond having the application object that Qt's
 * font database requires. Sizes are in points at dpiDiseno; metricas() measures at that dpi and
 * fuenteEn() converts for a real device.
 */
#include "ui/dibujo/fuentes.h"

#include <QFontDatabase>
#include <QImage>

#include <optional>

namespace {

// The dpi at which a launcher font's point size equals its size in view units × 72/96.
constexpr int dpiDiseno = 96;

struct Fuentes {
    QFont title, label, value, button, play, body, news, small;
};

// Built on first use rather than at program load; empty until crearFuentes() fills it.
std::optional<Fuentes>& fuentes() {
    static std::optional<Fuentes> creadas;
    return creadas;
}

const Fuentes& creadas() {
    if (!fuentes())
        crearFuentes();
    return *fuentes();
}

// A 1 × 1 image whose logical dpi is exactly dpiDiseno, to measure text in view units.
const QImage& dispositivoDiseno() {
    static const QImage imagen = [] {
        QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 96 / 0.0254 rounds to 3780 dots per metre, which Qt turns back into 96 dpi.
        const int puntosPorMetro = qRound(dpiDiseno / 0.0254);
        i.setDotsPerMeterX(puntosPorMetro);
        i.setDotsPerMeterY(puntosPorMetro);
        return i;
    }();
    return imagen;
}

} // namespace

// The first installed candidate wins; grosor affects only the system font used when none is
// installed.
QFont fuente(qreal nominal, Grosor grosor, const QStringList& candidatos) {
    for (const QString& nombre : candidatos) {
        if (QFontDatabase::hasFamily(nombre)) {
            QFont elegida(nombre);
            elegida.setPointSizeF(nominal);
            return elegida;
        }
    }
    QFont sistema = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    sistema.setBold(grosor == Grosor::negrita);
    sistema.setPointSizeF(nominal);
    return sistema;
}

void crearFuentes() {
    // A second call must not replace the set: callers hold references into it.
    if (fuentes())
        return;
    const QStringList segoe = {QStringLiteral("SegoeUI")};
    Fuentes f;
    f.title = fuente(22, Grosor::negrita, condensada);
    f.label = fuente(9, Grosor::negrita, condensada);
    f.value = fuente(17, Grosor::negrita, condensada);
    f.button = fuente(14, Grosor::negrita, condensada);
    f.play = fuente(20, Grosor::negrita, condensada);
    f.body = fuente(10.5, Grosor::normal, segoe);
    f.news = fuente(11, Grosor::negrita,
                    {QStringLiteral("SegoeUI-Semibold"), QStringLiteral("HelveticaNeue-Medium")});
    f.small = fuente(9, Grosor::normal, segoe);
    fuentes() = f;
}

const QFont& fTitle() {
    return creadas().title;
}
const QFont& fLabel() {
    return creadas().label;
}
const QFont& fValue() {
    return creadas().value;
}
const QFont& fButton() {
    return creadas().button;
}
const QFont& fPlay() {
    return creadas().play;
}
const QFont& fBody() {
    return creadas().body;
}
const QFont& fNews() {
    return creadas().news;
}
const QFont& fSmall() {
    return creadas().small;
}

// Keeps the size in view units the same on any dpi: 9 points are 12 units at 96 dpi, and at 192
// dpi become 4.5. A font sized in pixels reports -1 points and is returned unchanged.
QFont fuenteEn(const QFont& fuente, const QPaintDevice& dispositivo) {
    const int dpi = dispositivo.logicalDpiY();
    if (fuente.pointSizeF() <= 0 || dpi <= 0 || dpi == dpiDiseno)
        return fuente;
    QFont ajustada = fuente;
    ajustada.setPointSizeF(fuente.pointSizeF() * dpiDiseno / dpi);
    return ajustada;
}

QFontMetricsF metricas(const QFont& fuente) {
    return QFontMetricsF(fuente, &dispositivoDiseno());
}
