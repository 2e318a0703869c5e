#include "ui/vista_launcher.h"

#include "base/texto.h"
#include "dibujo/colores.h"
#include "dibujo/primitivas.h"
#include "display/dialogo_pantalla.h"
#include "settings/juego_abierto.h"
#include "settings/soporte.h"
#include "ui/accesible.h"
#include "ui/imagenes.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>

namespace {

bool esWeb(const QUrl& url) {
    const QString esquema = url.scheme().toLower();
    return esquema == QStringLiteral("http") || esquema == QStringLiteral("https");
}

} // namespace

VistaLauncher::VistaLauncher(EstadoLauncher& estado, QWidget* padre)
    : VistaLauncher(estado, {cargarImagen(QStringLiteral("logo.png")), {}}, padre) {}

VistaLauncher::VistaLauncher(EstadoLauncher& estado, ImagenesVista imagenes, QWidget* padre)
    : QWidget(padre), estado_(estado), logo_(std::move(imagenes.logo)),
      fondoCompuesto_(std::move(imagenes.fondoCompuesto)),
      foco_(
          zonas_, [this] { update(); }, [this](qsizetype zona) { anunciarFoco(*this, zona); }),
      // The hooks are read when a control acts, so an owner may set them at any time.
      acciones_{[this](const QString& texto, OrigenEnlace origen) { abrir(texto, origen); },
                [this] { configurarJuego(); },
                [this] { minimizarVentana(); },
                [this] { salir(); },
                [this] {
                    if (reparar)
                        reparar();
                },
                [this] { jugar(); }},
      barraSuperior_(estado_, acciones_), columnaDerecha_(estado_, logo_, acciones_),
      barraInferior_(estado_, acciones_) {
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
    Pase pase{p, hover_, zonas_, lugares_};
    barraSuperior_.dibujar(pase, W);
    columnaDerecha_.dibujar(pase, W);
    barraInferior_.dibujar(pase, W, H, altoFondo);
    // The zones are new: the focus follows them before the ring is drawn.
    foco_.seguir();
    foco_.dibujar(p, hasFocus());
    borde(p, rect(), Col::line, 1);
}

const QImage& VistaLauncher::fondoCompuesto() {
    // At the screen's pixel density, so the artwork stays sharp on a high-density display; built
    // again when the window has moved to a screen of another density.
    const qreal densidad = devicePixelRatioF();
    if (fondoCompuesto_.isNull() || fondoCompuesto_.devicePixelRatio() != densidad)
        fondoCompuesto_ =
            componerFondo(cargarFondo(carpetasImagenes(), densidad), width(), densidad);
    return fondoCompuesto_;
}

void VistaLauncher::ponerLogo(QImage logo) {
    logo_ = std::move(logo);
    update();
}

void VistaLauncher::jugar() {
    const QString juego = estado_.config.juego;
    const QString donde = soporte() + u'/' + juego;
    if (!QFileInfo::exists(donde)) {
        QMessageBox::critical(window(), nombreApp,
                              QStringLiteral("No se encuentra el juego (%1).").arg(juego));
        return;
    }
    // Two clients of one installation would share its settings and saved files.
    if (juegoAbierto(donde)) {
        QMessageBox::information(window(), nombreApp, QStringLiteral("El juego ya está abierto."));
        return;
    }
    QProcess proceso;
    proceso.setProgram(programaDelJuego(donde));
    proceso.setArguments({QStringLiteral("--launcher"), estado_.versionInstalada});
    // The game finds its files (pack/, config/torvak.cfg) relative to the folder it is
    // installed in, not to wherever the launcher was started from.
    proceso.setWorkingDirectory(soporte());
    if (proceso.startDetached()) {
        salir();
        return;
    }
    QMessageBox alerta(QMessageBox::NoIcon, nombreApp, QStringLiteral("No se pudo abrir el juego"),
                       QMessageBox::Ok, window());
    alerta.setInformativeText(proceso.errorString());
    alerta.exec();
}

void VistaLauncher::abrir(const QString& texto, OrigenEnlace origen) {
    const QUrl url = comoUrl(texto);
    if (!url.isValid())
        return;
    // The status document is not the operator's own file: a link from it must not reach the
    // desktop's handlers for other schemes (files, local programs).
    if (origen == OrigenEnlace::servidor && !esWeb(url))
        return;
    abrirEnEscritorio(url);
}

void VistaLauncher::configurarJuego() {
    // Without a window of its own (capture mode) the view is its own top-level widget.
    if (!parentWidget())
        return;
    // The sizes on offer are those of the screen the player sees the launcher on.
    auto* dialogo = new DialogoPantalla(soporte() + QStringLiteral("/config/torvak.cfg"), window(),
                                        Pantallas::de(window()->screen()));
    dialogo->setWindowFlag(Qt::Sheet);
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet blocks the launcher window, and with it the window's own shortcuts (quit,
    // minimise, hide): the sheet carries them too.
    dialogo->addActions(window()->actions());
    dialogo->open();
}

void VistaLauncher::minimizarVentana() {
    // Without a window of its own (capture mode) the view is its own top-level widget.
    if (!parentWidget())
        return;
    window()->showMinimized();
}
