#include "settings/soporte.h"
#include "ui/vista_launcher.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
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
