#include "app/escritorio.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

QString idEscritorio() {
    return QStringLiteral(VELMORA_ID);
}

QIcon iconoLauncher() {
    const QDir hicolor(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/../share/icons/hicolor"));
    QIcon icono;
    for (const QString& tamano : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString archivo =
            hicolor.filePath(tamano + QStringLiteral("/apps/") + idEscritorio() + ".png");
        if (QFileInfo::exists(archivo))
            icono.addFile(archivo);
    }
    return icono.isNull() ? QIcon::fromTheme(idEscritorio()) : icono;
}

void integrarEscritorio() {
    QGuiApplication::setDesktopFileName(idEscritorio());
}

namespace {

/// Waits for the widget's first paint, then sets the icon on the next turn of the event loop,
/// after that frame has gone to the screen.
class IconoTrasPrimerCuadro : public QObject {
public:
    explicit IconoTrasPrimerCuadro(QWidget* widget) : QObject(widget) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Paint) {
            objeto->removeEventFilter(this);
            QTimer::singleShot(0, [] { QGuiApplication::setWindowIcon(iconoLauncher()); });
            deleteLater();
        }
        return false;
    }
};

} // namespace

void ponerIconoTrasPrimerCuadro(QWidget* widget) {
    new IconoTrasPrimerCuadro(widget);
}
