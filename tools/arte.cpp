// Paints the launcher's default artwork: the background scene guerrero.jpg and the logo
// logo.png, from gradients and shapes only, so the project ships no third-party images; and the
// application icon at every size of the desktop's hicolor theme.
//   velmora-arte CARPETA
//   velmora-arte --iconos CARPETA_HICOLOR NOMBRE   writes <N>x<N>/apps/NOMBRE.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cstdio>

namespace {

// Every shape in the scene is placed in absolute pixels of this 1920 x 1080 canvas, so changing
// the size alone moves the sky's edges and the ridges' feet but leaves the moon, the warrior and
// his crag where they are.
constexpr int ancho = 1920;
constexpr int alto = 1080;

// The first fill is opaque and covers the whole canvas, so the later layers have defined pixels to
// blend over. Its brightest stop, 0.62, falls at y = 670, close to the centre of the glow at y =
// 700.
void cielo(QPainter& p) {
    QLinearGradient g(0, 0, 0, alto);
    g.setColorAt(0.0, QColor(0x0E, 0x0B, 0x12));
    g.setColorAt(0.45, QColor(0x2A, 0x17, 0x14));
    g.setColorAt(0.62, QColor(0x7A, 0x34, 0x14));
    g.setColorAt(0.70, QColor(0x3A, 0x1E, 0x12));
    g.setColorAt(1.0, QColor(0x0C, 0x09, 0x08));
    p.fillRect(0, 0, ancho, alto, g);

    // The glow of a burning horizon behind the warrior.
    QRadialGradient brillo(QPointF(560, 700), 700);
    brillo.setColorAt(0.0, QColor(255, 170, 70, 150));
    brillo.setColorAt(0.35, QColor(200, 90, 30, 70));
    // A gradient keeps its last colour beyond its radius, so this fully transparent stop is what
    // stops the full-canvas fill from tinting anything farther than 700 pixels from the centre.
    brillo.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillRect(0, 0, ancho, alto, brillo);

    // A pale moon veiled by cloud.
    QRadialGradient luna(QPointF(1180, 250), 120);
    luna.setColorAt(0.0, QColor(250, 228, 190, 230));
    luna.setColorAt(0.55, QColor(230, 190, 140, 120));
    luna.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(luna);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(1180, 250), 120, 120);
}

// Relies on the caller having switched the pen off, otherwise each puff would get an outline.
// Centres fall at y 120 to 539, behind the ridges that are painted afterwards.
void nubes(QPainter& p, QRandomGenerator& azar) {
    for (int i = 0; i < 70; ++i) {
        const QPointF centro(azar.bounded(ancho), 120 + azar.bounded(420));
        const qreal r = 80 + azar.bounded(220);
        QRadialGradient g(centro, r);
        // The range 40 to 89 keeps all three channels valid: the lowest blue is 30 and the highest
        // red 119.
        const int tono = 40 + azar.bounded(50);
        g.setColorAt(0.0, QColor(tono + 30, tono, tono - 10, 45));
        g.setColorAt(1.0, QColor(0, 0, 0, 0));
        p.setBrush(g);
        // The ellipse is wider than the gradient's circle and flatter than it. Sideways the colour
        // has faded out at r, before the edge at 1.8 r; above and below it is cut at half the
        // radius, where about half the opacity is left, which gives the puff its flat shape.
        p.drawEllipse(centro, r * 1.8, r * 0.5);
    }
}

// Builds a closed silhouette: up the left edge to the base line, a zigzag of peaks and valleys to
// the right, then down to the bottom corner. It takes two random numbers per step, so changing
// picos also changes everything drawn later from the same generator.
QPainterPath cordillera(QRandomGenerator& azar, qreal base, qreal altura, int picos) {
    QPainterPath camino;
    camino.moveTo(0, alto);
    camino.lineTo(0, base);
    const qreal paso = qreal(ancho) / picos;
    // The last turn, i == picos, starts at x = 1920, so its peak and valley lie outside the canvas
    // and the ridge meets the right edge without a gap.
    for (int i = 0; i <= picos; ++i) {
        const qreal x = i * paso;
        // Peaks rise 0.40 to 0.99 of altura and valleys 0 to 0.29, so a valley can never stand
        // above a peak. With base 720 and altura 260, peaks lie between y = 616 and about 463,
        // valleys between 720 and about 645.
        const qreal cima = base - altura * (0.4 + azar.bounded(60) / 100.0);
        camino.lineTo(x + paso * 0.5, cima);
        camino.lineTo(x + paso, base - altura * (azar.bounded(30) / 100.0));
    }
    camino.lineTo(ancho, alto);
    camino.closeSubpath();
    return camino;
}

void montanas(QPainter& p, QRandomGenerator& azar) {
    // Ordered from far to near, because each opaque ridge covers part of the one before: the
    // nearer, the lower its base, the darker its colour and the more numerous its peaks.
    const struct {
        qreal base, altura;
        int picos;
        QColor color;
    } capas[] = {
        {720, 260, 9, QColor(0x3B, 0x22, 0x1C)},
        {800, 220, 13, QColor(0x24, 0x16, 0x13)},
        {900, 160, 17, QColor(0x15, 0x0E, 0x0C)},
    };
    for (const auto& capa : capas) {
        p.setBrush(capa.color);
        p.drawPath(cordillera(azar, capa.base, capa.altura, capa.picos));
        // Mist settling in the valleys between the ridges.
        QLinearGradient niebla(0, capa.base - 40, 0, capa.base + 60);
        niebla.setColorAt(0.0, QColor(180, 110, 70, 0));
        niebla.setColorAt(0.5, QColor(180, 110, 70, 40));
        niebla.setColorAt(1.0, QColor(180, 110, 70, 0));
        // The height of 100 matches the gradient's span from base - 40 to base + 60, where it is
        // transparent at both ends, so the band shows no edge. It is laid before the next ridge,
        // which then hides its share of the mist.
        p.fillRect(0, int(capa.base - 40), ancho, 100, niebla);
    }
}

// Crag, cape, body, head and horns are separate paths in one opaque colour. Joined in a single
// path, their overlaps would turn into holes under the default odd-even fill.
void guerrero(QPainter& p) {
    const QColor sombra(0x0A, 0x07, 0x06);
    p.setBrush(sombra);
    // The crag he stands on.
    QPainterPath roca;
    roca.moveTo(260, alto);
    roca.cubicTo(330, 900, 420, 830, 560, 815);
    roca.cubicTo(690, 800, 760, 860, 820, 940);
    roca.lineTo(900, alto);
    roca.closeSubpath();
    p.drawPath(roca);

    // The cape, blown to the left.
    QPainterPath capa;
    capa.moveTo(560, 560);
    capa.cubicTo(470, 600, 380, 700, 330, 790);
    capa.cubicTo(420, 770, 480, 800, 540, 815);
    capa.lineTo(600, 600);
    capa.closeSubpath();
    p.drawPath(capa);

    // Body: legs apart, shoulders, head with a horned helm.
    QPainterPath cuerpo;
    cuerpo.moveTo(520, 818);
    cuerpo.lineTo(548, 690);
    cuerpo.lineTo(540, 600);
    cuerpo.lineTo(556, 560);
    cuerpo.lineTo(604, 560);
    cuerpo.lineTo(622, 600);
    cuerpo.lineTo(610, 690);
    cuerpo.lineTo(650, 818);
    cuerpo.lineTo(620, 818);
    cuerpo.lineTo(580, 712);
    cuerpo.lineTo(552, 818);
    cuerpo.closeSubpath();
    p.drawPath(cuerpo);
    p.drawEllipse(QPointF(580, 535), 24, 28);
    QPainterPath cuernos;
    cuernos.moveTo(560, 528);
    cuernos.cubicTo(530, 510, 528, 480, 540, 462);
    cuernos.cubicTo(546, 492, 560, 505, 570, 515);
    // The second horn is a new subpath, the first one mirrored about x = 580: 560 becomes 600, 540
    // becomes 620. Filling closes both subpaths by itself.
    cuernos.moveTo(600, 528);
    cuernos.cubicTo(630, 510, 632, 480, 620, 462);
    cuernos.cubicTo(614, 492, 600, 505, 590, 515);
    p.drawPath(cuernos);

    // The raised greatsword, its edge catching the firelight.
    p.save();
    // Moves the origin to the sword's grip, so that the sword can be drawn upright, its blade
    // towards negative y, and tilted as a whole. The turn of -28 degrees is anticlockwise: the tip
    // at (0, -360) lands near (453, 272).
    p.translate(622, 590);
    p.rotate(-28);
    p.fillRect(QRectF(-6, -30, 12, 60), sombra);
    p.fillRect(QRectF(-26, -34, 52, 8), sombra);
    // Runs across the blade, not along it. The blade is 14 wide and the gradient 10, so the outer
    // 2 units on each side keep the end colours and the right edge stays bright.
    QLinearGradient filo(-5, 0, 5, 0);
    filo.setColorAt(0.0, QColor(0x1A, 0x12, 0x0E));
    filo.setColorAt(0.6, QColor(0x55, 0x3A, 0x22));
    filo.setColorAt(1.0, QColor(0xF2, 0xB2, 0x5A));
    QPainterPath hoja;
    hoja.moveTo(-7, -34);
    hoja.lineTo(-7, -330);
    hoja.lineTo(0, -360);
    hoja.lineTo(7, -330);
    hoja.lineTo(7, -34);
    hoja.closeSubpath();
    p.setBrush(filo);
    p.drawPath(hoja);
    p.restore();
}

void brasas(QPainter& p, QRandomGenerator& azar) {
    for (int i = 0; i < 260; ++i) {
        const QPointF punto(azar.bounded(ancho), 300 + azar.bounded(780));
        // r lies between 1 and 3.9, so the glow drawn at three times that is 3 to 11.7 pixels in
        // radius. The gradient reaches zero opacity exactly at the ellipse's edge and leaves no
        // rim.
        const qreal r = 1 + azar.bounded(30) / 10.0;
        QRadialGradient g(punto, r * 3);
        g.setColorAt(0.0, QColor(255, 200, 110, 200));
        g.setColorAt(1.0, QColor(255, 120, 40, 0));
        p.setBrush(g);
        p.drawEllipse(punto, r * 3, r * 3);
    }
}

QImage pintarFondo() {
    QImage imagen(ancho, alto, QImage::Format_RGB32);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The fixed seed gives the same number sequence on every run. Clouds, ridges and embers draw
    // from it in turn, so one more draw in an earlier step rearranges all that follow.
    QRandomGenerator azar(1977);
    cielo(p);
    nubes(p, azar);
    montanas(p, azar);
    guerrero(p);
    brasas(p, azar);
    return imagen;
}

// The word in a gold gradient over a dark outline and a soft glow; 4.4 times as wide as high,
// so that at 330 points wide it stays 75 high.
QImage pintarLogo() {
    QImage imagen(1320, 300, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this, whatever the letters and the glow do not
    // cover would be noise.
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    QFont letra(QStringLiteral("DejaVu Serif"));
    letra.setBold(true);
    letra.setPixelSize(210);
    letra.setLetterSpacing(QFont::AbsoluteSpacing, 18);
    QPainterPath palabra;
    palabra.addText(0, 0, letra, QStringLiteral("VELMORA"));
    const QRectF caja = palabra.boundingRect();
    // Fits the word into 1220 x 200 with one factor, so it is not distorted, whatever the metrics
    // of the font Qt finds. A path of 900 x 150 gets min(1.36, 1.33) = 1.33 and becomes 1200 x
    // 200. The 50 pixels left on each side hold the glow, which reaches 18.
    const qreal escala = std::min(1220 / caja.width(), 200 / caja.height());
    palabra = QTransform::fromScale(escala, escala).map(palabra);
    // addText places the baseline at the origin, so the centre is taken from the box of the scaled
    // outline.
    palabra.translate(QPointF(660, 150) - palabra.boundingRect().center());

    // Six faint strokes, 36 down to 6 wide, lie on top of each other: within 3 pixels of the
    // outline all six add up, between 15 and 18 only the widest one shows. No brush is set yet, so
    // only outlines are painted.
    for (int i = 6; i >= 1; --i) {
        p.setPen(QPen(QColor(232, 140, 40, 18), i * 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(palabra);
    }
    // Reaches 5 pixels outside the letters; the gold pass covers 1 of them with its own 2-pixel
    // pen and leaves a dark border of 4.
    p.setPen(QPen(QColor(0x2A, 0x16, 0x06), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(palabra);
    QLinearGradient oro(0, 40, 0, 260);
    oro.setColorAt(0.0, QColor(0xFF, 0xEB, 0xB0));
    oro.setColorAt(0.45, QColor(0xF2, 0xC4, 0x62));
    oro.setColorAt(0.55, QColor(0xC8, 0x80, 0x24));
    oro.setColorAt(1.0, QColor(0x8A, 0x54, 0x18));
    p.setPen(QPen(QColor(0xFF, 0xE0, 0x9A), 2));
    p.setBrush(oro);
    p.drawPath(palabra);
    return imagen;
}

// A gold "V" on a dark, ember-lit tile. Painted at each size rather than scaled, so that the
// small sizes keep a crisp letter: below 32 pixels the rim and the glow are left out.
QImage pintarIcono(int lado) {
    QImage imagen(lado, lado, QImage::Format_ARGB32_Premultiplied);
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn on a 256-unit grid: at 16 pixels a unit is 1/16 of a pixel, at 512
    // it is 2 pixels.
    p.scale(lado / 256.0, lado / 256.0);
    const bool pequeno = lado < 32;

    const QRectF losa(8, 8, 240, 240);
    QLinearGradient fondo(0, 8, 0, 248);
    fondo.setColorAt(0.0, QColor(0x2A, 0x17, 0x14));
    fondo.setColorAt(0.7, QColor(0x14, 0x0E, 0x0C));
    fondo.setColorAt(1.0, QColor(0x0C, 0x09, 0x08));
    p.setPen(pequeno ? Qt::NoPen : QPen(QColor(0xC8, 0x80, 0x24), 6));
    p.setBrush(fondo);
    p.drawRoundedRect(losa, 44, 44);
    if (!pequeno) {
        QRadialGradient brillo(QPointF(128, 190), 120);
        brillo.setColorAt(0.0, QColor(255, 150, 60, 120));
        brillo.setColorAt(1.0, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(brillo);
        // The rim is 6 units wide and centred on the tile's edge, so its inner half takes 3.
        // Insetting by 3, with the corner radius cut from 44 to 41, keeps the glow off the rim.
        p.drawRoundedRect(losa.adjusted(3, 3, -3, -3), 41, 41);
    }

    QPainterPath letra;
    letra.moveTo(52, 54);
    letra.lineTo(98, 54);
    letra.lineTo(128, 160);
    letra.lineTo(158, 54);
    letra.lineTo(204, 54);
    letra.lineTo(148, 210);
    letra.lineTo(108, 210);
    letra.closeSubpath();
    QLinearGradient oro(0, 54, 0, 210);
    oro.setColorAt(0.0, QColor(0xFF, 0xEB, 0xB0));
    oro.setColorAt(0.45, QColor(0xF2, 0xC4, 0x62));
    oro.setColorAt(0.55, QColor(0xC8, 0x80, 0x24));
    oro.setColorAt(1.0, QColor(0x8A, 0x54, 0x18));
    // At 32 pixels the 8 units make a 1-pixel outline; below that 0.1 makes it practically vanish.
    // Zero would not do, since Qt draws a pen of width 0 one pixel wide at any scale.
    p.setPen(QPen(QColor(0x2A, 0x16, 0x06), pequeno ? 0.1 : 8, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(oro);
    p.drawPath(letra);
    return imagen;
}

// Stops at the first size that fails and leaves the sizes already written in place.
bool escribirIconos(const QString& carpeta, const QString& nombre) {
    for (const int lado : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(carpeta).arg(lado);
        if (!QDir().mkpath(apps) ||
            !pintarIcono(lado).save(apps + u'/' + nombre + QStringLiteral(".png"), "PNG"))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // It only paints into images: it needs no display, also when it runs as a build step.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after the variable is set, because the platform plugin is chosen in this
    // constructor. The logo's text also needs the application object for its fonts.
    QGuiApplication app(argc, argv);
    if (argc == 4 && QByteArrayView(argv[1]) == "--iconos")
        return escribirIconos(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0
                                                                                                : 1;
    if (argc != 2) {
        std::fprintf(stderr, "uso: velmora-arte CARPETA | --iconos CARPETA_HICOLOR NOMBRE\n");
        return 2;
    }
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    // save does not create folders, so the target folder must exist. If the scene cannot be
    // written, the logo is not attempted. The exit code is 1 for a failed write and 2 for wrong
    // arguments.
    const bool bien = pintarFondo().save(carpeta + QStringLiteral("/guerrero.jpg"), "JPG", 88) &&
                      pintarLogo().save(carpeta + QStringLiteral("/logo.png"), "PNG");
    return bien ? 0 : 1;
}
