// The demo's stand-in for the game client: a small window that shows the arguments the
// launcher started it with ("--launcher" and the installed version).
#include <QApplication>
#include <QLabel>
#include <QStringList>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList argumentos = QApplication::arguments();
    argumentos.removeFirst();
    QStringList lineas{QStringLiteral("Juego de demostración de VELMORA"), QString()};
    lineas << QStringLiteral("Argumentos recibidos (%1):").arg(argumentos.size());
    for (const QString& argumento : argumentos)
        lineas << QStringLiteral("  «%1»").arg(argumento);
    QLabel ventana(lineas.join(u'\n'));
    ventana.setWindowTitle(QStringLiteral("VELMORA · juego de demostración"));
    ventana.setMargin(40);
    ventana.show();
    return app.exec();
}
