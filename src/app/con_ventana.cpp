#include "app/con_ventana.h"

#include "app/bloqueo_datos.h"
#include "app/bucle_qt.h"
#include "app/canal_ventana.h"
#include "app/delegado.h"
#include "app/escritorio.h"
#include "app/registro.h"
#include "app/sin_pantalla.h"
#include "dibujo/configuracion_fuentes.h"
#include "dibujo/fuentes.h"
#include "settings/idioma.h"
#include "settings/soporte.h"
#include "ui/imagenes.h"
#include "update/relevo/relevo.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QDBusConnection>
#endif

#include <cstdio>
#include <optional>

namespace {

QStringList argumentosDe(int argc, char* argv[]) {
    QStringList lista;
    for (int i = 0; i < argc; ++i)
        lista << QString::fromLocal8Bit(argv[i]);
    return lista;
}

// Capture mode draws without a window, so it also runs where there is no display, or where
// the one named does not answer: Qt tries the listed platforms in order and ends with the
// offscreen one. An explicit platform choice is kept.
void elegirPlataformaCaptura() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    QByteArray plataformas;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        plataformas += "wayland;";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        plataformas += "xcb;";
    qputenv("QT_QPA_PLATFORM", plataformas + "offscreen");
#endif
}

/// Beside the support log, in the user's state folder.
QString archivoCacheImagenes() {
    return QFileInfo(Registro::archivoPorDefecto()).path() + QStringLiteral("/imagenes.cache");
}

/// This build of the program: a new one may compose the artwork differently.
QByteArray programa() {
    const QFileInfo ejecutable(QCoreApplication::applicationFilePath());
    return QByteArrayLiteral(VELMORA_VERSION) + ' ' +
           QByteArray::number(ejecutable.lastModified().toMSecsSinceEpoch()) + ' ' +
           QByteArray::number(ejecutable.size());
}

/// Qt's accessibility bridge connects to the session bus when the event loop starts, and the
/// window's first frame waited for that there (about 4 ms; longer where the bus must be looked
/// for). The connection is one per process, so a worker opens it beside the rest of the start-up
/// and the bridge finds it open.
QFuture<void> abrirBusSesion() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return QtConcurrent::run([] { QDBusConnection::sessionBus(); });
#else
    return {};
#endif
}

/// A start-up job that runs beside the entry: waited for before the application object it uses
/// goes, whichever way the entry returns.
class TrabajoArranque {
public:
    explicit TrabajoArranque(QFuture<void> trabajo) : trabajo_(std::move(trabajo)) {}
    TrabajoArranque(const TrabajoArranque&) = delete;
    TrabajoArranque& operator=(const TrabajoArranque&) = delete;
    ~TrabajoArranque() { trabajo_.waitForFinished(); }

private:
    QFuture<void> trabajo_;
};

} // namespace

int ejecutarConVentana(int argc, char* argv[]) {
    // Taken before QApplication removes the options it knows (-reverse, -style …), and used
    // for every later decision, so the capture test and the delegate see the same list.
    const QStringList argumentos = argumentosDe(argc, argv);
    const bool captura = Delegado::rutaCaptura(argumentos).has_value();
    adelantarConfiguracionFuentes();
    if (captura)
        elegirPlataformaCaptura();
    std::optional<GuardiaPantalla> guardia(std::in_place);
    std::optional<BucleQt> bucle(std::in_place);
    QApplication app(argc, argv);
    bucle.reset();
    guardia.reset();
    // Decoding and composing the artwork, and registering the fonts and choosing the faces, take
    // longer than the rest of the start-up before the window: they run beside it, on workers
    // (the font database is thread-safe; the fonts need the application object it belongs to).
    const qreal densidad = QGuiApplication::primaryScreen()
                               ? QGuiApplication::primaryScreen()->devicePixelRatio()
                               : 1.0;
    // A window keeps the artwork between starts; capture mode writes nothing but its image.
    QFuture<ImagenesVista> imagenes =
        captura ? QtConcurrent::run(qOverload<const QStringList&, qreal>(prepararImagenesVista),
                                    carpetasImagenes(), densidad)
                : QtConcurrent::run(
                      qOverload<const QStringList&, qreal, const QString&, const QByteArray&>(
                          prepararImagenesVista),
                      carpetasImagenes(), densidad, archivoCacheImagenes(), programa());
    TrabajoArranque artes{QFuture<void>(imagenes)};
    TrabajoArranque fuentes(QtConcurrent::run(crearFuentes));
    TrabajoArranque bus(captura ? QFuture<void>() : abrirBusSesion());
    cargarIdiomaPlataforma();
    integrarEscritorio();
    if (!calcularSoporte()) {
        const QString mensaje = QStringLiteral("No se encuentra la carpeta de datos del usuario.");
        std::fprintf(stderr, "%s\n", mensaje.toUtf8().constData());
        if (!captura)
            QMessageBox::critical(nullptr, nombreApp, mensaje);
        return 1;
    }
    // Capture mode changes nothing in the data folder, so it holds none and may run beside a
    // launcher. A window start holds its folder for as long as it runs.
    std::optional<BloqueoDatos> bloqueo;
    CanalVentana canal(soporte());
    if (!captura) {
        bloqueo.emplace(soporte(), BloqueoDatos::Anotacion::aparte);
        if (bloqueo->ocupado()) {
            if (canal.pedirMostrar(std::chrono::seconds(5)))
                return 0;
            // The holder is a headless run, or a window that does not answer.
            const QString mensaje = BloqueoDatos::mensajeOcupado(soporte());
            std::fprintf(stderr, "%s\n", mensaje.toUtf8().constData());
            QMessageBox::warning(nullptr, nombreApp, mensaje);
            return BloqueoDatos::salidaOcupado;
        }
        // The delegate opens the channel and writes the lock's owner after the first frame: both
        // wait for the file system. A start in between asks the channel again until it answers.
    }
    int salida = 0;
    std::unique_ptr<Relevo> relevo;
    {
        Delegado delegado(argumentos);
        delegado.sostenerDatos(bloqueo ? &*bloqueo : nullptr, bloqueo ? &canal : nullptr);
        delegado.usarImagenes(std::move(imagenes));
        QObject::connect(&canal, &CanalVentana::mostrarPedido, &delegado, &Delegado::traerAlFrente);
        QTimer::singleShot(0, &delegado, &Delegado::lanzamientoTerminado);
        salida = app.exec();
        relevo = delegado.tomarRelevo();
    }
    // The window is gone: the new instance goes on alone.
    if (relevo)
        relevo->ceder();
    return salida;
}
