// Shows the launcher window over a fixed state on the real window system, then writes what the
// screen shows at the window's place and the same view rendered off-screen, and one line:
// "x y ancho alto marcoAncho marcoAlto sinBorde".
//   velmora-ventana-prueba PANTALLA.png RENDER.png [fallo]
// With "fallo" the state is that of a failed update: red status line and "REINTENTAR".
#include "app/ventana_sin_borde.h"
#include "dibujo/fuentes.h"
#include "ui/vista_launcher.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "fallo") == 0))
        return 2;
    crearFuentes();
    Config config;
    config.siteUrl = QStringLiteral("https://velmora.example/");
    EstadoLauncher estado(config);
    estado.ocupado = false;
    estado.puedeJugar = true;
    estado.servidorConocido = true;
    estado.servidorOnline = true;
    estado.jugadores = 57;
    estado.estado = QStringLiteral("¡Listo para jugar!");
    estado.porcentaje = 100;
    if (argc == 4) {
        estado.fallo = true;
        estado.estado = QStringLiteral("No se pudo actualizar");
        estado.detalle = QStringLiteral("Conexión rechazada");
        estado.porcentaje = 0;
    }
    estado.noticias = {{QStringLiteral("Parche 1.0"), QStringLiteral("Actualización"),
                        QStringLiteral("1 dic"), QStringLiteral("https://velmora.example/1")}};
    auto* vista = new VistaLauncher(estado); // the window owns it
    VentanaSinBorde ventana(vista);
    ventana.mostrar();

    for (QDeadlineTimer limite(20000); !ventana.windowHandle()->isExposed();) {
        if (limite.hasExpired())
            return 1;
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    ventana.repaint();
    app.processEvents();

    const QRect donde = ventana.geometry();
    const QPixmap pantalla =
        ventana.screen()->grabWindow(0, donde.x(), donde.y(), donde.width(), donde.height());
    QImage render(vista->size(), QImage::Format_ARGB32_Premultiplied);
    vista->render(&render);
    const bool guardado = pantalla.save(QString::fromLocal8Bit(argv[1]), "PNG") &&
                          render.save(QString::fromLocal8Bit(argv[2]), "PNG");
    std::printf("%d %d %d %d %d %d %d\n", donde.x(), donde.y(), donde.width(), donde.height(),
                ventana.frameGeometry().width(), ventana.frameGeometry().height(),
                ventana.windowFlags().testFlag(Qt::FramelessWindowHint) ? 1 : 0);
    return guardado ? 0 : 1;
}
