#include "support/carpeta_temporal.h"
#include "support/xvfb.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(VentanaReal, SinBordeA960x560YComoLaCaptura) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x;
    ASSERT_FALSE(x.pantalla().isEmpty());
    // Ready to play, and after a failed update, whose "REINTENTAR" is the widest label.
    for (const QStringList& estado : {QStringList{}, QStringList{QStringLiteral("fallo")}}) {
        SCOPED_TRACE(estado.join(u' ').toStdString());
        CarpetaTemporal salida;
        QProcess ayudante;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("DISPLAY"), x.pantalla());
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        entorno.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Under LeakSanitizer: the xcb platform's D-Bus library keeps one buffer to the end, and
        // the record of dynamic TLS stays off as for every test (scripts/probar.sh).
        const QString supresiones =
            salida.escribir(QStringLiteral("lsan.supp"), "leak:libdbus-1.so\n");
        entorno.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") + supresiones +
                           QStringLiteral(":intercept_tls_get_addr=0"));
        ayudante.setProcessEnvironment(entorno);
        ayudante.start(QStringLiteral(VELMORA_VENTANA_PRUEBA),
                       QStringList{salida.ruta(QStringLiteral("pantalla.png")),
                                   salida.ruta(QStringLiteral("render.png"))} +
                           estado);
        ASSERT_TRUE(ayudante.waitForFinished(60000));
        ASSERT_EQ(ayudante.exitCode(), 0) << ayudante.readAllStandardError().toStdString();

        const QList<QByteArray> medidas = ayudante.readAllStandardOutput().simplified().split(' ');
        ASSERT_EQ(medidas.size(), 7);
        // Centred on the 1280 × 800 screen, as large as the view, and no frame around it.
        EXPECT_EQ(medidas[0].toInt(), (1280 - 960) / 2);
        EXPECT_EQ(medidas[1].toInt(), (800 - 560) / 2);
        EXPECT_EQ(medidas[2].toInt(), 960);
        EXPECT_EQ(medidas[3].toInt(), 560);
        EXPECT_EQ(medidas[4].toInt(), 960);
        EXPECT_EQ(medidas[5].toInt(), 560);
        EXPECT_EQ(medidas[6].toInt(), 1);

        const QImage pantalla = QImage(salida.ruta(QStringLiteral("pantalla.png")))
                                    .convertToFormat(QImage::Format_RGB32);
        const QImage render =
            QImage(salida.ruta(QStringLiteral("render.png"))).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(pantalla.size(), QSize(960, 560));
        ASSERT_EQ(render.size(), QSize(960, 560));
        qint64 distintos = 0;
        for (int y = 0; y < 560; ++y) {
            for (int x = 0; x < 960; ++x) {
                const QColor a = pantalla.pixelColor(x, y);
                const QColor b = render.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                        std::abs(a.blue() - b.blue()) >
                    24)
                    ++distintos;
            }
        }
        // Text may be rasterised a little differently on screen; the layout may not.
        EXPECT_LT(distintos, 960 * 560 / 100);
    }
}

} // namespace
