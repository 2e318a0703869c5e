#pragma once

#include "estado/estado.h"
#include "ui/accesible.h"
#include "ui/barra_inferior.h"
#include "ui/barra_superior.h"
#include "ui/columna_derecha.h"
#include "ui/foco_teclado.h"
#include "ui/imagenes.h"
#include "ui/lectura.h"
#include "ui/pase.h"
#include "ui/zona.h"

#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

/// The launcher's one view: draws the launcher state through its regions (top bar, right column,
/// bottom bar), which register the clickable zones as they draw, and turns pointer and keyboard
/// events into hovers, clicks, the focus ring and window drags. It reads a state it
/// does not own; actions that need the update engine come in as hooks from its owner.
class VistaLauncher : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize tamano{960, 560};

    /// Loads its artwork itself.
    explicit VistaLauncher(EstadoLauncher& estado, QWidget* padre = nullptr);
    /// With artwork prepared beforehand (prepararImagenesVista).
    VistaLauncher(EstadoLauncher& estado, ImagenesVista imagenes, QWidget* padre = nullptr);

    EstadoLauncher& estado() const { return estado_; }
    /// The region a change of the state redraws: the bottom band for the update line, the whole
    /// view for the rest.
    QRect regionDe(Cambio cambio) const;
    const QImage& logo() const { return logo_; }
    /// The artwork, decoded, scaled and shaded at the screen's pixel density, built on first use
    /// and again when the density changes.
    const QImage& fondoCompuesto();
    /// Replaces the logo that the view loaded at creation.
    void ponerLogo(QImage logo);

    const std::vector<Zona>& zonas() const { return zonas_; }
    const std::optional<QString>& hover() const { return hover_; }
    const std::optional<QString>& pulsado() const { return pulsado_; }
    const Zona* zona(QPointF en) const { return zonaEn(zonas_, en); }

    /// Where the last drawing pass put each piece of the state that a screen reader reads.
    QRectF lugar(Dato dato) const { return lugares_[size_t(dato)]; }

    /// What tells screen readers of changes in the state that the view shows.
    AnuncioEstado& anuncioEstado() { return anuncio_; }

    /// The zone that has the keyboard focus in the last drawing pass, if any.
    const Zona* zonaConFoco() const;
    /// Whether the focus ring is drawn: only once the keyboard has been used, until the next
    /// press of the pointer.
    bool anilloVisible() const { return foco_.visible(); }
    /// Runs the action of the zone at this place of zonas(), with the pointer's rules: a
    /// disabled zone does nothing.
    void pulsarZona(qsizetype indice);

    /// Starts the game client with the installed version and quits once it has started; shows
    /// an alert when the client is missing or cannot be started.
    void jugar();
    /// Opens a link in the desktop's browser when the text is a URL; texts from the server
    /// must also be web addresses. Reports nothing.
    void abrir(const QString& texto, OrigenEnlace origen);
    /// Shows the game's display settings as a sheet on the launcher window.
    void configurarJuego();

    /// Starts an update run in repair mode as a job of its own and returns at once.
    std::function<void()> reparar;
    /// Hands a URL to the desktop; tests observe it.
    std::function<void(const QUrl&)> abrirEnEscritorio;
    /// Ends the launcher: after the game has started and from the close button.
    std::function<void()> salir;

signals:
    /// A press above the bottom bar has started moving the window.
    void arrastreIniciado();

protected:
    void paintEvent(QPaintEvent* evento) override;
    void mouseMoveEvent(QMouseEvent* evento) override;
    void leaveEvent(QEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    bool focusNextPrevChild(bool siguiente) override;

private:
    void dibujar(QPainter& p);

    void iniciarArrastre(QMouseEvent* evento);
    void minimizarVentana();

    EstadoLauncher& estado_;
    QImage logo_;
    QImage fondoCompuesto_;
    std::vector<Zona> zonas_;
    std::array<QRectF, datosLeidos> lugares_;
    AnuncioEstado anuncio_;
    std::optional<QString> hover_;
    std::optional<QString> pulsado_;
    FocoTeclado foco_;
    AccionesVista acciones_;
    BarraSuperior barraSuperior_;
    ColumnaDerecha columnaDerecha_;
    BarraInferior barraInferior_;

    // A manual window move, where the window system offers none.
    std::optional<QPoint> arrastreDesde_;
    QPoint ventanaDesde_;
};
