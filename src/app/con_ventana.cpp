#include "app/con_ventana.h"

#include "settings/idioma.h"
#include "settings/soporte.h"
#include "ui/vista_launcher.h"

#include <QApplication>
#include <QMessageBox>

int ejecutarConVentana(int argc, char* argv[]) {
    QApplication app(argc, argv);
    cargarIdiomaPlataforma();
    if (!calcularSoporte()) {
        QMessageBox::critical(nullptr, nombreApp,
                              QStringLiteral("No se encuentra la carpeta de datos del usuario."));
        return 1;
    }
    VistaLauncher vista;
    vista.setWindowTitle(nombreApp);
    vista.show();
    return app.exec();
}
