/*
 * Offers a display mode and a size and writes the choice to the game's settings file. The
 * constructor builds the controls, reads the saved values, sets the mode and then calls refrescar;
 * the mode has to be set first because refrescar reads it from the combo box. refrescar rebuilds
 * opciones_ and the items of resolucion_ together, so an item's index is also the index of its
 * size when guardarAjustes saves. A successful save, "Cancelar" and Escape all end in cerrar,
 * while a failed save shows an alert and leaves the sheet open.
 */
#include "display/dialogo_pantalla.h"

#include "base/error.h"
#include "dibujo/colores.h"
#include "display/anillo_foco.h"
#include "settings/soporte.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// These are the item positions in modo_: crearControles must add the two texts in this same order.
enum Indice { indiceVentana = 0, indiceCompleta = 1 };

const QList<QSizeF> candidatos = {
    {800, 600},  {1024, 768}, {1152, 864}, {1280, 720},  {1280, 800},
    {1366, 768}, {1440, 900}, {1600, 900}, {1920, 1080},
};

// A window needs room for its frame and title bar inside the visible area.
constexpr qreal margenAncho = 16;
constexpr qreal margenAlto = 48;

// The frames of the controls are laid out from the bottom-left corner, y upwards.
QRect marco(int x, int y, int ancho, int alto) {
    // Qt measures y downwards from the top. With a height of 225, marco(24, 185, 200, 22) gets the
    // top edge 225 - 185 - 22 = 18.
    return {x, DialogoPantalla::tamano.height() - y - alto, ancho, alto};
}

// The sheet is a platform dialog, not the launcher view: its sizes are plain logical pixels.
QFont fuenteSistema(int pixeles, QFont::Weight peso = QFont::Normal) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(pixeles);
    f.setWeight(peso);
    return f;
}

// The label belongs to padre, which deletes it, so callers may ignore the returned pointer.
QLabel* etiqueta(QWidget* padre, const QString& texto, const QFont& fuente, const QColor& color,
                 const QRect& rect) {
    auto* label = new QLabel(padre);
    label->setFont(fuente);
    QPalette paleta = label->palette();
    paleta.setColor(QPalette::WindowText, color);
    label->setPalette(paleta);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setGeometry(rect);
    // QLabel does not cut its text; the frame is fixed, so cut it once here.
    label->setText(QFontMetrics(fuente).elidedText(texto, Qt::ElideRight, rect.width()));
    return label;
}

QPalette paletaOscura() {
    QPalette p;
    p.setColor(QPalette::Window, Col::panel);
    p.setColor(QPalette::WindowText, Col::ink2);
    p.setColor(QPalette::Base, Col::bg);
    p.setColor(QPalette::AlternateBase, Col::panel);
    p.setColor(QPalette::Text, Col::ink2);
    p.setColor(QPalette::Button, Col::line);
    p.setColor(QPalette::ButtonText, Col::ink2);
    p.setColor(QPalette::Light, Col::line2);
    p.setColor(QPalette::Midlight, Col::line2);
    p.setColor(QPalette::Mid, Col::line);
    p.setColor(QPalette::Dark, Col::bgDeep);
    p.setColor(QPalette::Shadow, Col::bgDeep);
    p.setColor(QPalette::Highlight, Col::gold);
    p.setColor(QPalette::HighlightedText, Col::ink);
    p.setColor(QPalette::ToolTipBase, Col::bg);
    p.setColor(QPalette::ToolTipText, Col::ink2);
    p.setColor(QPalette::PlaceholderText, Col::muted2);
    // setColor without a group writes every colour group, so the disabled colours have to come
    // after the calls above or they would be overwritten.
    for (auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, rol, Col::muted2);
    return p;
}

// A pop-up list and an alert are windows of their own, and Qt hands a widget's palette down
// to its child widgets but not to child windows: each gets the sheet's palette itself.
void oscurecer(QWidget* ventana) {
    ventana->setPalette(paletaOscura());
    ventana->setAutoFillBackground(true);
}

// The list view sits inside a pop-up window of its own, reached through window(); both need the
// dark palette.
void oscurecerLista(QComboBox* combo) {
    oscurecer(combo->view());
    oscurecer(combo->view()->window());
}

QString tituloOpcion(const QSizeF& tamano, bool completa) {
    QString titulo =
        QStringLiteral("%1 x %2").arg(qint64(tamano.width())).arg(qint64(tamano.height()));
    if (completa)
        titulo += QStringLiteral(" (pantalla)");
    return titulo;
}

} // namespace

// Qt gives both rectangles in device-independent pixels: a screen 2880 pixels wide at scale 2
// counts as 1440.
Pantallas Pantallas::de(const QScreen* pantalla) {
    if (!pantalla)
        return {{1440, 900}, {1440, 900}};
    return {pantalla->geometry().size(), pantalla->availableGeometry().size()};
}

Pantallas Pantallas::principal() {
    return de(QGuiApplication::primaryScreen());
}

DialogoPantalla::DialogoPantalla(QString configPath, QWidget* padre, Pantallas pantallas)
    : QDialog(padre, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      configPath_(std::move(configPath)), modo_(new QComboBox(this)),
      resolucion_(new QComboBox(this)), pantallas_(pantallas) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Configuración de pantalla · VELMORA"));
    setFixedSize(tamano);
    setPalette(paletaOscura());
    setAutoFillBackground(true);
    crearControles();

    // Each call reads the file anew. With no file the sheet starts as full screen, with 1024 x 768
    // as the preferred size.
    const qint64 ancho = leer(configPath_, u"WIDTH", 1024);
    const qint64 alto = leer(configPath_, u"HEIGHT", 768);
    const qint64 ventana = leer(configPath_, u"WINDOWED", 0);
    // Any WINDOWED value other than 0 means a window. Setting the index from code does not emit
    // activated, so cambioModo does not run and the saved size can still be passed to refrescar
    // below.
    modo_->setCurrentIndex(ventana == 0 ? indiceCompleta : indiceVentana);
    refrescar(QSizeF(ancho, alto));
}

void DialogoPantalla::crearControles() {
    etiqueta(this, QStringLiteral("PANTALLA"), fuenteSistema(18, QFont::Bold), Col::goldTop,
             marco(24, 185, 200, 22));
    etiqueta(this, QStringLiteral("Modo"), fuenteSistema(13), Col::ink2, marco(26, 139, 200, 22));
    etiqueta(this, QStringLiteral("Resolución"), fuenteSistema(13), Col::ink2,
             marco(26, 94, 200, 22));
    etiqueta(this, QStringLiteral("El cambio se aplicará la próxima vez que inicies el juego."),
             fuenteSistema(11), Col::muted, marco(26, 55, 345, 22));

    modo_->addItems({QStringLiteral("Ventana"), QStringLiteral("Pantalla completa")});
    modo_->setGeometry(marco(135, 137, 225, 26));
    connect(modo_, &QComboBox::activated, this, &DialogoPantalla::cambioModo);
    resolucion_->setGeometry(marco(135, 92, 225, 26));
    oscurecerLista(modo_);
    oscurecerLista(resolucion_);

    auto* guardar = new QPushButton(QStringLiteral("Guardar"), this);
    // Starting from the button's current palette keeps the sheet's dark colours for the roles not
    // changed here.
    QPalette dorado = guardar->palette();
    dorado.setColor(QPalette::Button, Col::goldBottom);
    dorado.setColor(QPalette::ButtonText, Col::ink);
    guardar->setPalette(dorado);
    guardar->setGeometry(marco(244, 14, 116, 30));
    guardar->setDefault(true);
    connect(guardar, &QPushButton::clicked, this, &DialogoPantalla::guardarAjustes);

    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setGeometry(marco(135, 14, 98, 30));
    // Return always saves, even when "Cancelar" has the focus.
    cancelar->setAutoDefault(false);
    connect(cancelar, &QPushButton::clicked, this, &DialogoPantalla::cancelarAjustes);

    // Tab follows the sheet as it reads: the two pop-ups top-down, then the buttons from left
    // to right, "Cancelar" before "Guardar".
    setTabOrder(modo_, resolucion_);
    setTabOrder(resolucion_, cancelar);
    setTabOrder(cancelar, guardar);
    new AnilloFoco(this);
}

// Full screen offers one size, the whole screen. Window mode offers the candidates that fit, plus
// the preferred size when it is usable.
void DialogoPantalla::refrescar(std::optional<QSizeF> preferido) {
    const bool completa = modo_->currentIndex() == indiceCompleta;
    const QSizeF& utilizable = pantallas_.utilizable;
    opciones_.clear();
    if (completa) {
        opciones_.append(pantallas_.pantalla);
    } else {
        // A usable area of 1440 x 900 leaves 1424 x 852 for the window: 1366 x 768 is offered,
        // while 1152 x 864 is too high and 1440 x 900 too wide.
        for (const QSizeF& candidato : candidatos)
            if (candidato.width() <= utilizable.width() - margenAncho &&
                candidato.height() <= utilizable.height() - margenAlto)
                opciones_.append(candidato);
        // The preferred size is held to a looser test, without margins, so a saved 1440 x 900
        // stays on offer in a usable area of just that size. The contains test prevents a
        // duplicate item.
        if (preferido && preferido->width() >= 800 && preferido->height() >= 600 &&
            preferido->width() <= utilizable.width() &&
            preferido->height() <= utilizable.height() && !opciones_.contains(*preferido))
            opciones_.append(*preferido);
        // The preferred size was appended last; sorting puts 1200 x 700, for instance, before 1280
        // x 720. It must happen before the items are added, as they copy this order.
        std::stable_sort(opciones_.begin(), opciones_.end(), [](const QSizeF& x, const QSizeF& y) {
            return x.width() != y.width() ? x.width() < y.width() : x.height() < y.height();
        });
    }

    resolucion_->clear();
    for (const QSizeF& opcion : opciones_)
        resolucion_->addItem(tituloOpcion(opcion, completa));
    if (!opciones_.isEmpty()) {
        // The choice falls back from the preferred size to 1024 x 768 and then to the last entry,
        // which is the largest by width. In full screen the list has one entry, so each path leads
        // to it. When nothing fits, the combo box stays empty with index -1.
        qsizetype elegida = preferido ? opciones_.indexOf(*preferido) : -1;
        if (elegida < 0)
            elegida = opciones_.indexOf(QSizeF(1024, 768));
        if (elegida < 0)
            elegida = opciones_.size() - 1;
        resolucion_->setCurrentIndex(int(elegida));
    }
    resolucion_->setEnabled(modo_->currentIndex() == indiceVentana);
}

// No size is carried over from the other mode: back in window mode the choice is 1024 x 768 if it
// fits, and a saved size outside the candidates is no longer listed.
void DialogoPantalla::cambioModo() {
    refrescar(std::nullopt);
}

void DialogoPantalla::guardarAjustes() {
    // The index is -1 when no size fits the screen; nothing is written then and the sheet stays
    // open.
    const int indice = resolucion_->currentIndex();
    if (indice < 0 || indice >= opciones_.size())
        return;
    const QSizeF tamanoElegido = opciones_[indice];
    try {
        guardarAjustesPantalla(configPath_, qint64(tamanoElegido.width()),
                               qint64(tamanoElegido.height()), modoElegido());
    } catch (const ErrorPlataforma& error) {
        // open() returns at once, so the alert must live on the heap and free itself on closing.
        // The sheet remains behind it with the player's choices, ready for another try.
        auto* alerta = new QMessageBox(QMessageBox::Warning, nombreApp,
                                       QStringLiteral("No se pudo guardar la configuración"),
                                       QMessageBox::Ok, this);
        alerta->setInformativeText(descripcion(error));
        oscurecer(alerta);
        alerta->setWindowModality(Qt::WindowModal);
        alerta->setAttribute(Qt::WA_DeleteOnClose);
        alerta->open();
        return;
    }
    cerrar(QDialog::Accepted);
}

void DialogoPantalla::cancelarAjustes() {
    cerrar(QDialog::Rejected);
}

// This must call done and not reject(): the override of reject() leads back here, so the two would
// call each other without end.
void DialogoPantalla::cerrar(QDialog::DialogCode resultado) {
    done(resultado);
}

void DialogoPantalla::reject() {
    cancelarAjustes();
}

ModoPantalla DialogoPantalla::modoElegido() const {
    return modo_->currentIndex() == indiceVentana ? ModoPantalla::ventana : ModoPantalla::completa;
}
