#include "ui/vista_launcher.h"

#include "ui/accesible.h"
#include "ui/dibujo/colores.h"
#include "ui/dibujo/primitivas.h"
#include "ui/imagenes.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPainter>

VistaLauncher::VistaLauncher(EstadoLauncher& estado, QWidget* padre)
    : VistaLauncher(estado,
                    {cargarImagen(QStringLiteral("guerrero.jpg")),
                     cargarImagen(QStringLiteral("logo.png")),
                     {}},
                    padre) {}

VistaLauncher::VistaLauncher(EstadoLauncher& estado, ImagenesVista imagenes, QWidget* padre)
    : QWidget(padre), estado_(estado), fondo_(std::move(imagenes.fondo)),
      logo_(std::move(imagenes.logo)), fondoCompuesto_(std::move(imagenes.fondoCompuesto)) {
    setFixedSize(tamano);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keyboard players reach the drawn controls with Tab; Return plays at once.
    setFocusPolicy(Qt::StrongFocus);
    instalarAccesibilidad();
    // Every change of the state asks for a redraw; screen readers hear of it at the same time.
    connect(&estado_, &EstadoLauncher::cambiado, this, [this](Cambio cambio) {
        update(regionDe(cambio));
        anuncio_.anunciar(*this);
    });
    abrirEnEscritorio = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    salir = [] { QCoreApplication::quit(); };
}

QRect VistaLauncher::regionDe(Cambio cambio) const {
    if (cambio == Cambio::lineaActualizacion)
        return {0, altoFondo, width(), height() - altoFondo};
    return rect();
}

void VistaLauncher::paintEvent(QPaintEvent*) {
    QPainter p(this);
    dibujar(p);
}

void VistaLauncher::dibujar(QPainter& p) {
    zonas_.clear();
    const qreal W = width();
    const qreal H = height();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(0, 0, W, altoFondo), fondoCompuesto());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    barraSuperior(p, W);
    columnaDerecha(p, W);
    barraInferior(p, W, H, altoFondo);
    // The zones are new: the focus follows them before the ring is drawn.
    seguirFoco();
    dibujarAnillo(p);
    borde(p, rect(), Col::line, 1);
}

const QImage& VistaLauncher::fondoCompuesto() {
    // At the screen's pixel density, so the artwork stays sharp on a high-density display; built
    // again when the window has moved to a screen of another density.
    if (fondoCompuesto_.isNull() || fondoCompuesto_.devicePixelRatio() != devicePixelRatioF())
        fondoCompuesto_ = componerFondo(fondo_, width(), devicePixelRatioF());
    return fondoCompuesto_;
}

void VistaLauncher::ponerImagenes(QImage fondo, QImage logo) {
    fondo_ = std::move(fondo);
    logo_ = std::move(logo);
    fondoCompuesto_ = QImage();
    update();
}
