// The reference of the start-up benchmark: a bare Qt window of the launcher's size that paints
// one colour, or with --png PATH the same widget rendered into an image and saved as PNG.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

class Desnuda : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(20, 22, 28)); }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Desnuda ventana;
    ventana.resize(960, 560);
    const QStringList argumentos = QCoreApplication::arguments();
    if (argumentos.size() > 2 && argumentos[1] == QStringLiteral("--png")) {
        QImage imagen(ventana.size(), QImage::Format_ARGB32_Premultiplied);
        ventana.render(&imagen);
        return imagen.save(argumentos[2], "PNG") ? 0 : 1;
    }
    ventana.show();
    return app.exec();
}
