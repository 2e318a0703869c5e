#include "app/con_ventana.h"

#include "app/delegado.h"
#include "app/menu.h"
#include "settings/idioma.h"
#include "settings/soporte.h"
#include "ui/dibujo/fuentes.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

QStringList argumentosDe(int argc, char* argv[]) {
    QStringList lista;
    for (int i = 0; i < argc; ++i)
        lista << QString::fromLocal8Bit(argv[i]);
    return lista;
}

// Capture mode draws without a window, so it also runs where there is no display. Only X11
// and Wayland desktops need one; an explicit platform choice is kept.
void elegirPlataformaSinPantalla() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

} // namespace

int ejecutarConVentana(int argc, char* argv[]) {
    const bool captura = Delegado::rutaCaptura(argumentosDe(argc, argv)).has_value();
    if (captura)
        elegirPlataformaSinPantalla();
    QApplication app(argc, argv);
    cargarIdiomaPlataforma();
    // Fonts need the application object: the font database belongs to it.
    crearFuentes();
    if (!calcularSoporte()) {
        const QString mensaje = QStringLiteral("No se encuentra la carpeta de datos del usuario.");
        std::fprintf(stderr, "%s\n", mensaje.toUtf8().constData());
        if (!captura)
            QMessageBox::critical(nullptr, nombreApp, mensaje);
        return 1;
    }
    Delegado delegado;
    construirMenu();
    QTimer::singleShot(0, &delegado, &Delegado::lanzamientoTerminado);
    return app.exec();
}
