#include "app/delegado.h"

#include "app/bitacora.h"
#include "app/bloqueo_datos.h"
#include "app/canal_ventana.h"
#include "app/escritorio.h"
#include "app/menu.h"
#include "app/tras_primer_cuadro.h"
#include "app/ventana_sin_borde.h"
#include "status/estado_servidor.h"
#include "status/recarga_noticias.h"
#include "ui/vista_launcher.h"
#include "update/motor/nucleo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTimer>

Delegado::Delegado(QStringList argumentos) : argumentos_(std::move(argumentos)) {}
Delegado::~Delegado() = default;

std::optional<QString> Delegado::rutaCaptura(const QStringList& argumentos) {
    const qsizetype i = argumentos.indexOf(QStringLiteral("--captura"), 1);
    if (i < 0 || i + 1 >= argumentos.size())
        return std::nullopt;
    return argumentos[i + 1];
}

void Delegado::lanzamientoTerminado() {
    nucleo_ = std::make_unique<NucleoLauncher>();
    // The artwork is most of the view's creation; its job started with the application object,
    // so by now the wait is short or none.
    vista_ = imagenes_.isValid()
                 ? std::make_unique<VistaLauncher>(nucleo_->estado, imagenes_.result())
                 : std::make_unique<VistaLauncher>(nucleo_->estado);
    conectarAcciones();
    if (const auto ruta = rutaCaptura(argumentos_)) {
        trabajoCaptura(QFileInfo(*ruta).absoluteFilePath());
        return;
    }
    ventana_ = std::make_unique<VentanaSinBorde>(vista_.get());
    // What the player need not wait for to see the window comes once the first frame is on the
    // screen: the window's channel and the lock's owner (sostenerDatos), which wait for the file
    // system; the support log and the start-up job, whose first steps took a fifth as long as
    // drawing the window; the icon (every size read and handed to the window system) and the
    // menu's shortcuts, which took longer than that drawing.
    trasPrimerCuadro(vista_.get(), nucleo_->reloj, [this] {
        if (canal_)
            canal_->escuchar();
        if (bloqueo_)
            bloqueo_->anotarDueno();
        registro_ = std::make_unique<Registro>(Registro::archivoPorDefecto());
        bitacora_ = std::make_unique<Bitacora>(*registro_, *nucleo_, QStringLiteral("ventana"));
        // A job of its own, freed at its end; nothing here waits for it.
        trabajoArranque();
        recarga_ =
            std::make_unique<RecargaNoticias>(nucleo_->estado, nucleo_->http, nucleo_->reloj);
        QGuiApplication::setWindowIcon(iconoLauncher());
        construirMenu();
        ventana_->addActions(accionesMenu());
    });
    ventana_->mostrar();
}

void Delegado::traerAlFrente() {
    if (!ventana_)
        return;
    ventana_->showNormal();
    ventana_->raise();
    ventana_->activateWindow();
}

void Delegado::conectarAcciones() {
    if (bloqueo_)
        bloqueo_->cederAlReemplazar(nucleo_->motor);
    if (canal_) {
        nucleo_->motor.autoactualizacion().cesiones.append(
            {[canal = canal_] { canal->callar(); }, [canal = canal_] { canal->escuchar(); }});
    }
    // The run starts as a job of its own once the click handler has returned.
    vista_->reparar = [this] {
        QTimer::singleShot(0, this, [this] {
            // A second click queued before the first run began must not start another.
            if (nucleo_->estado.ocupado)
                return;
            nucleo_->motor.actualizar(Reparar::si);
            // The player who asks for a repair also sees the server's latest news.
            if (recarga_)
                recarga_->recargar();
        });
    };
    // Only once the new instance has proved itself; the entry then hands over to it.
    connect(&nucleo_->motor, &MotorActualizacion::reemplazado, this,
            [] { QCoreApplication::quit(); });
}

std::unique_ptr<Relevo> Delegado::tomarRelevo() {
    return nucleo_ ? nucleo_->motor.autoactualizacion().tomarRelevo() : nullptr;
}

QCoro::Task<> Delegado::trabajoArranque() {
    // A launcher started by a replacement first tells the old one that it runs.
    co_await nucleo_->motor.autoactualizacion().asumirRelevo();
    QCoro::Task<> noticias = cargarNoticias(nucleo_->estado, nucleo_->http);
    co_await nucleo_->motor.actualizar(Reparar::no);
    co_await std::move(noticias);
}

void Delegado::trabajoCaptura(const QString& ruta) {
    // The rest runs only while the delegate, and so the view, still exists.
    QCoro::connect(cargarNoticias(nucleo_->estado, nucleo_->http), this, [this, ruta] {
        EstadoLauncher& estado = nucleo_->estado;
        estado.ocupado = false;
        estado.estado = QStringLiteral("Descargando actualización…");
        estado.detalle = QStringLiteral("pack/root.pck  ·  412.6 / 1231.5 MB");
        estado.porcentaje = 34;
        guardarCaptura(ruta);
        QCoreApplication::quit();
    });
}

void Delegado::guardarCaptura(const QString& ruta) {
    // The view paints every pixel opaque: without an alpha channel, and at one of zlib's fast
    // levels, the file takes a third of the default's time for a tenth more bytes.
    QImage imagen(vista_->size(), QImage::Format_RGB32);
    if (imagen.isNull())
        return;
    vista_->render(&imagen);
    QImageWriter escritor(ruta, "png");
    escritor.setQuality(80);
    escritor.write(imagen);
}
