// The view and its sheet on a desktop of two screens of different sizes and pixel densities:
// this program's own main gives the offscreen platform that layout.
#include "dibujo/fuentes.h"
#include "display/dialogo_pantalla.h"
#include "support/carpeta_temporal.h"
#include "ui/vista_launcher.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// "A": 1440 × 900 at density 1, the primary one; "B": 1366 × 768 at density 2, right of it.
void dosPantallas(const QTemporaryDir& carpeta) {
    const QString ruta = carpeta.filePath(QStringLiteral("pantallas.json"));
    QFile archivo(ruta);
    // The file is closed at the end of this function, before QApplication loads the platform and
    // reads the layout from it.
    if (archivo.open(QIODevice::WriteOnly)) {
        archivo.write(R"({"screens":[
            {"name":"A","x":0,"y":0,"width":1440,"height":900,"logicalDpi":96,"dpr":1},
            {"name":"B","x":1440,"y":0,"width":1366,"height":768,"logicalDpi":96,"dpr":2}]})");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(ruta));
}

// Places the view in a real window that can be moved between the two screens. The window is
// declared after estado and so destroyed first, taking the view with it while the state it was
// built from still exists.
class DosPantallas : public testing::Test {
protected:
    DosPantallas() : estado(Config{}), vista(new VistaLauncher(estado)) {
        auto* disposicion = new QVBoxLayout(&ventana);
        disposicion->setContentsMargins(0, 0, 0, 0);
        disposicion->addWidget(vista);
        // Showing the window creates its native handle, which llevarA() needs to change the
        // screen.
        ventana.show();
    }

    void llevarA(int pantalla) {
        QScreen* destino = QGuiApplication::screens().at(pantalla);
        ventana.windowHandle()->setScreen(destino);
        // The window is also moved inside the target's geometry, so its position agrees with the
        // screen it was assigned to. The events are then processed so the view learns of the
        // change before the test looks.
        ventana.move(destino->geometry().topLeft() + QPoint(20, 20));
        QCoreApplication::processEvents();
    }

    SoporteTemporal datos;
    EstadoLauncher estado;
    QWidget ventana;
    VistaLauncher* vista; // the window owns it
};

TEST_F(DosPantallas, LaHojaOfreceLosTamanosDeLaPantallaDeLaVentana) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    // The full-screen entry shows the screen's own size, not multiplied by its density. On the
    // second screen 1024 x 768 and 1366 x 768 are left out, being as tall as the screen, while
    // 1280 x 720 still fits.
    const struct {
        int pantalla;
        const char* completa;
        QStringList ventanas;
    } casos[] = {
        {0,
         "1440 x 900 (pantalla)",
         {"800 x 600", "1024 x 768", "1280 x 720", "1280 x 800", "1366 x 768"}},
        {1, "1366 x 768 (pantalla)", {"800 x 600", "1280 x 720"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.pantalla);
        llevarA(caso.pantalla);
        // Confirms that the move took effect; otherwise the sheet would be checked against the
        // wrong screen.
        ASSERT_EQ(vista->screen(), QGuiApplication::screens().at(caso.pantalla));
        vista->configurarJuego();
        auto* hoja = ventana.findChild<DialogoPantalla*>();
        ASSERT_TRUE(hoja);
        EXPECT_EQ(hoja->resolucion()->itemText(0), QString::fromLatin1(caso.completa));
        hoja->modo()->setCurrentIndex(0);
        // Called directly because setCurrentIndex signals nothing when the index was already 0.
        hoja->cambioModo();
        QStringList items;
        for (int i = 0; i < hoja->resolucion()->count(); ++i)
            items << hoja->resolucion()->itemText(i);
        EXPECT_EQ(items, caso.ventanas);
        hoja->reject();
        // Deleted at once, so that findChild in the next round cannot return this sheet with the
        // sizes of the first screen.
        delete hoja;
    }
}

TEST_F(DosPantallas, ElFondoSeRehaceAlCambiarDeDensidad) {
    llevarA(0);
    EXPECT_EQ(vista->fondoCompuesto().devicePixelRatio(), 1);
    // The background covers 960 by 440 logical pixels, so density 2 needs 1920 by 880 real ones
    // for the same area.
    EXPECT_EQ(vista->fondoCompuesto().size(), QSize(960, 440));
    llevarA(1);
    ASSERT_EQ(vista->devicePixelRatioF(), 2);
    EXPECT_EQ(vista->fondoCompuesto().devicePixelRatio(), 2);
    EXPECT_EQ(vista->fondoCompuesto().size(), QSize(1920, 880));
    // What the window shows is drawn from it: the view paints without falling back to blur.
    QImage pintado(vista->size() * 2, QImage::Format_ARGB32_Premultiplied);
    // Twice the pixels at ratio 2 cover the same logical area as the view, as on the dense screen.
    pintado.setDevicePixelRatio(2);
    vista->render(&pintado);
    EXPECT_EQ(vista->fondoCompuesto().devicePixelRatio(), 2);
    // Going back must rebuild it too: the image for density 2 is not kept for the screen of
    // density 1.
    llevarA(0);
    EXPECT_EQ(vista->fondoCompuesto().devicePixelRatio(), 1);
}

} // namespace

int main(int argc, char* argv[]) {
    const QTemporaryDir carpeta;
    // The platform and its screens are read once, when QApplication is built, so this has to come
    // first. The fonts follow it because they need the application.
    dosPantallas(carpeta);
    QApplication app(argc, argv);
    crearFuentes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
