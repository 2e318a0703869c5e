#pragma once

#include "ui/imagenes.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Bitacora;
class BloqueoDatos;
class CanalVentana;
class Relevo;
struct NucleoLauncher;
class RecargaNoticias;
class Registro;
class VentanaSinBorde;
class VistaLauncher;

/// The application's delegate: once the event loop runs it creates the launcher core and its
/// view, then either shows the window and starts the start-up job, or runs the capture job.
class Delegado : public QObject {
    Q_OBJECT

public:
    /// Takes the process's arguments, the program path first, as the entry read them.
    explicit Delegado(QStringList argumentos);
    ~Delegado() override;

    /// The output path of capture mode: the argument after the first "--captura", if any.
    static std::optional<QString> rutaCaptura(const QStringList& argumentos);

    /// Runs once the event loop has started.
    void lanzamientoTerminado();

    /// Renders the view into a PNG file; a failure to write is ignored.
    void guardarCaptura(const QString& ruta);

    /// The lock on the data folder and the channel that the window holds; a self-replacement
    /// hands both over. The window opens the channel and writes the lock's owner after its first
    /// frame.
    void sostenerDatos(BloqueoDatos* bloqueo, CanalVentana* canal) {
        bloqueo_ = bloqueo;
        canal_ = canal;
    }
    /// The view's artwork, being prepared on a worker thread since before the delegate existed;
    /// without it the view loads its own.
    void usarImagenes(QFuture<ImagenesVista> imagenes) { imagenes_ = std::move(imagenes); }
    /// Shows the window again, raised and active: a later start on the same folder asked for it.
    void traerAlFrente();
    /// The new launcher instance that took over, if one did.
    std::unique_ptr<Relevo> tomarRelevo();

private:
    QCoro::Task<> trabajoArranque();
    void trabajoCaptura(const QString& ruta);
    void conectarAcciones();

    // Declared in this order so that the view goes first, then its window, then the state the
    // view reads.
    const QStringList argumentos_;
    BloqueoDatos* bloqueo_ = nullptr;
    CanalVentana* canal_ = nullptr;
    QFuture<ImagenesVista> imagenes_;
    std::unique_ptr<NucleoLauncher> nucleo_;
    std::unique_ptr<RecargaNoticias> recarga_;
    std::unique_ptr<Registro> registro_;
    std::unique_ptr<Bitacora> bitacora_;
    std::unique_ptr<VentanaSinBorde> ventana_;
    std::unique_ptr<VistaLauncher> vista_;
};
