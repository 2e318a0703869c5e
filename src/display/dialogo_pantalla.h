#pragma once

#include "display/archivo_pantalla.h"

#include <QDialog>
#include <QList>
#include <QSizeF>

#include <optional>

class QComboBox;
class QScreen;

/// Sizes of the main screen, taken once when the sheet is created.
struct Pantallas {
    QSizeF pantalla;   ///< the whole screen
    QSizeF utilizable; ///< without the system's bars and docks

    /// The sizes of the given screen, or 1440 × 900 for both when there is none.
    static Pantallas de(const QScreen* pantalla);
    /// The sizes of the application's primary screen.
    static Pantallas principal();
};

/// The display settings sheet: the player picks window or full screen and a size, and
/// "Guardar" rewrites the game's settings file. Shown window-modal on the launcher window with
/// open(); it ends with done(), so the opener may set Qt::WA_DeleteOnClose to free it then.
class DialogoPantalla : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize tamano{390, 225};

    /// Builds the sheet and presets it from the settings file; shows nothing.
    explicit DialogoPantalla(QString configPath, QWidget* padre = nullptr,
                             Pantallas pantallas = Pantallas::principal());

    const QString& configPath() const { return configPath_; }
    QComboBox* modo() const { return modo_; }
    QComboBox* resolucion() const { return resolucion_; }
    /// The sizes offered by resolucion, one per item, in item order.
    const QList<QSizeF>& opciones() const { return opciones_; }

    /// Rebuilds opciones and the items of resolucion for the selected mode, selecting the
    /// preferred size when it is offered.
    void refrescar(std::optional<QSizeF> preferido);
    void cambioModo();
    void guardarAjustes();
    void cancelarAjustes();
    void cerrar(QDialog::DialogCode resultado);

    /// Escape and closing the window cancel.
    void reject() override;

private:
    void crearControles();
    ModoPantalla modoElegido() const;

    const QString configPath_;
    QComboBox* modo_;
    QComboBox* resolucion_;
    const Pantallas pantallas_;
    QList<QSizeF> opciones_;
};
