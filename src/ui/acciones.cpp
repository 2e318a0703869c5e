#include "base/texto.h"
#include "display/dialogo_pantalla.h"
#include "settings/juego_abierto.h"
#include "settings/soporte.h"
#include "ui/vista_launcher.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

namespace {

bool esWeb(const QUrl& url) {
    const QString esquema = url.scheme().toLower();
    return esquema == QStringLiteral("http") || esquema == QStringLiteral("https");
}

} // namespace

void VistaLauncher::jugar() {
    const QString juego = estado_.config.juego;
    const QString donde = soporte() + u'/' + juego;
    if (!QFileInfo::exists(donde)) {
        QMessageBox::critical(window(), nombreApp,
                              QStringLiteral("No se encuentra el juego (%1).").arg(juego));
        return;
    }
    // Two clients of one installation would share its settings and saved files.
    if (juegoAbierto(donde)) {
        QMessageBox::information(window(), nombreApp, QStringLiteral("El juego ya está abierto."));
        return;
    }
    QProcess proceso;
    proceso.setProgram(programaDelJuego(donde));
    proceso.setArguments({QStringLiteral("--launcher"), estado_.versionInstalada});
    // The game finds its files (pack/, config/torvak.cfg) relative to the folder it is
    // installed in, not to wherever the launcher was started from.
    proceso.setWorkingDirectory(soporte());
    if (proceso.startDetached()) {
        salir();
        return;
    }
    QMessageBox alerta(QMessageBox::NoIcon, nombreApp, QStringLiteral("No se pudo abrir el juego"),
                       QMessageBox::Ok, window());
    alerta.setInformativeText(proceso.errorString());
    alerta.exec();
}

void VistaLauncher::abrir(const QString& texto, OrigenEnlace origen) {
    const QUrl url = comoUrl(texto);
    if (!url.isValid())
        return;
    // The status document is not the operator's own file: a link from it must not reach the
    // desktop's handlers for other schemes (files, local programs).
    if (origen == OrigenEnlace::servidor && !esWeb(url))
        return;
    abrirEnEscritorio(url);
}

void VistaLauncher::configurarJuego() {
    // Without a window of its own (capture mode) the view is its own top-level widget.
    if (!parentWidget())
        return;
    // The sizes on offer are those of the screen the player sees the launcher on.
    auto* dialogo = new DialogoPantalla(soporte() + QStringLiteral("/config/torvak.cfg"), window(),
                                        Pantallas::de(window()->screen()));
    dialogo->setWindowFlag(Qt::Sheet);
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet blocks the launcher window, and with it the window's own shortcuts (quit,
    // minimise, hide): the sheet carries them too.
    dialogo->addActions(window()->actions());
    dialogo->open();
}
