#include "app/menu.h"

#include "settings/soporte.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

// The launcher window, also while one of its sheets or alerts is the active window: those
// minimise and hide with it.
QWidget* ventanaActiva() {
    QWidget* ventana = QApplication::activeWindow();
    while (ventana && ventana->parentWidget())
        ventana = ventana->parentWidget()->window();
    return ventana;
}

void ocultar() {
#ifdef Q_OS_MACOS
    const auto volver = [] {
        for (QWidget* ventana : QApplication::topLevelWidgets()) {
            if (ventana->property("velmoraOculta").toBool()) {
                ventana->setProperty("velmoraOculta", false);
                ventana->show();
            }
        }
    };
    for (QWidget* ventana : QApplication::topLevelWidgets()) {
        if (ventana->isVisible()) {
            ventana->setProperty("velmoraOculta", true);
            ventana->hide();
        }
    }
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, volver,
                     Qt::SingleShotConnection);
#else
    // Without an application-wide hide on this desktop, hiding the launcher minimises it.
    if (QWidget* ventana = ventanaActiva())
        ventana->showMinimized();
#endif
}

void minimizar() {
    if (QWidget* ventana = ventanaActiva())
        ventana->showMinimized();
}

QAction* accion(const QString& titulo, QKeySequence atajo, void (*hacer)()) {
    auto* a = new QAction(titulo, qApp);
    a->setShortcut(atajo);
    a->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(a, &QAction::triggered, qApp, hacer);
    return a;
}

QList<QAction*>& acciones() {
    static QList<QAction*> lista;
    return lista;
}

} // namespace

void construirMenu() {
    if (!acciones().isEmpty())
        return;
    QAction* salir = accion(QStringLiteral("Salir de VELMORA"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                            [] { QApplication::quit(); });
    salir->setMenuRole(QAction::QuitRole);
    acciones() = {
        accion(QStringLiteral("Ocultar VELMORA"), QKeySequence(Qt::CTRL | Qt::Key_H), ocultar),
        accion(QStringLiteral("Minimizar"), QKeySequence(Qt::CTRL | Qt::Key_M), minimizar),
        salir,
    };
    // Without a parent the bar is the global one on macOS; elsewhere it is never shown.
    static QMenuBar* barra = new QMenuBar(nullptr);
    QMenu* menuApp = barra->addMenu(nombreApp);
    menuApp->addAction(acciones()[0]);
    menuApp->addAction(acciones()[1]);
    menuApp->addSeparator();
    menuApp->addAction(acciones()[2]);
}

QList<QAction*> accionesMenu() {
    return acciones();
}
