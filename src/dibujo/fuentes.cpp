#include "dibujo/fuentes.h"

#include "dibujo/configuracion_fuentes.h"

#include <QFontDatabase>
#include <QImage>
#include <QStringView>

#include <mutex>
#include <optional>

namespace {

// The dpi at which a launcher font's point size equals its size in view units × 72/96.
constexpr int dpiDiseno = 96;

struct Fuentes {
    QFont title, label, value, button, play, body, news, small;
};

std::optional<Fuentes>& fuentes() {
    static std::optional<Fuentes> creadas;
    return creadas;
}

std::once_flag& creacion() {
    static std::once_flag una;
    return una;
}

const Fuentes& creadas() {
    crearFuentes();
    return *fuentes();
}

// A 1 × 1 image whose logical dpi is exactly dpiDiseno, to measure text in view units.
const QImage& dispositivoDiseno() {
    static const QImage imagen = [] {
        QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int puntosPorMetro = qRound(dpiDiseno / 0.0254);
        i.setDotsPerMeterX(puntosPorMetro);
        i.setDotsPerMeterY(puntosPorMetro);
        return i;
    }();
    return imagen;
}

// The faces shipped inside the program, so that every machine can draw the same launcher.
const char* const fuentesPropias[] = {
    ":/fuentes/RobotoCondensed-Bold.ttf",
    ":/fuentes/Roboto-Regular.ttf",
    ":/fuentes/Roboto-Medium.ttf",
};

// Face names leave the blanks out of the family's name: "SegoeUI-Semibold" is the face
// "Semibold" of the family "Segoe UI".
QString clave(QStringView nombre) {
    QString sinBlancos = nombre.toString();
    sinBlancos.remove(u' ');
    return sinBlancos.toCaseFolded();
}

std::optional<QFont> porFamilia(const QString& nombre) {
    if (!QFontDatabase::hasFamily(nombre))
        return std::nullopt;
    return QFont(nombre);
}

std::optional<QFont> porCara(const QString& nombre) {
    const qsizetype guion = nombre.lastIndexOf(u'-');
    if (guion <= 0)
        return std::nullopt;
    const QString familiaBuscada = clave(QStringView(nombre).left(guion));
    const QString estiloBuscado = clave(QStringView(nombre).mid(guion + 1));
    for (const QString& familia : QFontDatabase::families()) {
        if (clave(familia) != familiaBuscada)
            continue;
        for (const QString& estilo : QFontDatabase::styles(familia)) {
            if (clave(estilo) == estiloBuscado)
                return QFontDatabase::font(familia, estilo, 12);
        }
    }
    return std::nullopt;
}

void registrarFuentesPropias() {
    static const bool registradas = [] {
        for (const char* ruta : fuentesPropias)
            QFontDatabase::addApplicationFont(QString::fromLatin1(ruta));
        return true;
    }();
    (void)registradas;
}

} // namespace

QFont fuente(qreal nominal, Grosor grosor, const QStringList& candidatos) {
    registrarFuentesPropias();
    for (const QString& nombre : candidatos) {
        std::optional<QFont> elegida = porFamilia(nombre);
        if (!elegida)
            elegida = porCara(nombre);
        if (elegida) {
            elegida->setPointSizeF(nominal);
            return *elegida;
        }
    }
    QFont sistema = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    sistema.setBold(grosor == Grosor::negrita);
    sistema.setPointSizeF(nominal);
    return sistema;
}

namespace {

/// The eight fonts, made by whichever thread comes first.
void crearUnaVez() {
    esperarConfiguracionFuentes();
    // Each candidate list is looked up once: a missing candidate costs a query of the system's
    // font configuration, and the eight fonts share three lists.
    const QStringList titulares = condensada + QStringList{QStringLiteral("RobotoCondensed-Bold")};
    const QFont titular = fuente(22, Grosor::negrita, titulares);
    const QFont texto =
        fuente(10.5, Grosor::normal, {QStringLiteral("SegoeUI"), QStringLiteral("Roboto-Regular")});
    const auto a = [](QFont f, qreal nominal) {
        f.setPointSizeF(nominal);
        return f;
    };
    Fuentes f;
    f.title = titular;
    f.label = a(titular, 9);
    f.value = a(titular, 17);
    f.button = a(titular, 14);
    f.play = a(titular, 20);
    f.body = texto;
    f.news = fuente(11, Grosor::negrita,
                    {QStringLiteral("SegoeUI-Semibold"), QStringLiteral("HelveticaNeue-Medium"),
                     QStringLiteral("Roboto-Medium")});
    f.small = a(texto, 9);
    fuentes() = f;
}

} // namespace

void crearFuentes() {
    std::call_once(creacion(), crearUnaVez);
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
