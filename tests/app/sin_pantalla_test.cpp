// A window start where no window system answers, as a process.

#include "support/carpeta_temporal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(SinPantalla, UnaLineaEnEspanolEnErroresYEnElRegistroYSalida6) {
    // A display number nothing listens on.
    int numero = 4093;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(numero)))
        ++numero;
    const QString muda = QStringLiteral(":%1").arg(numero);
    const struct {
        const char* caso;
        QString display;
        QString linea;
    } casos[] = {
        {"sin variables",
         {},
         "No se pudo abrir ninguna pantalla (DISPLAY: sin valor, WAYLAND_DISPLAY: sin valor); "
         "sin escritorio, el juego se actualiza con --actualizar."},
        {"una pantalla que no contesta", muda,
         "No se pudo abrir ninguna pantalla (DISPLAY: " + muda +
             ", WAYLAND_DISPLAY: sin valor); sin escritorio, el juego se actualiza con "
             "--actualizar."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        CarpetaTemporal datos;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            entorno.remove(QString::fromLatin1(variable));
        if (!caso.display.isEmpty())
            entorno.insert(QStringLiteral("DISPLAY"), caso.display);
        entorno.insert(QStringLiteral("XDG_DATA_HOME"), datos.ruta(QStringLiteral("datos")));
        entorno.insert(QStringLiteral("XDG_STATE_HOME"), datos.ruta(QStringLiteral("estado")));
        QProcess proceso;
        proceso.setProcessEnvironment(entorno);
        proceso.start(QStringLiteral(VELMORA_EJECUTABLE), QStringList{});
        ASSERT_TRUE(proceso.waitForFinished(30'000));
        EXPECT_EQ(proceso.exitStatus(), QProcess::NormalExit) << "Qt's abort is caught";
        EXPECT_EQ(proceso.exitCode(), 6);
        EXPECT_EQ(QString::fromUtf8(proceso.readAllStandardError()), caso.linea + u'\n')
            << "one line, and none of Qt's own";
        EXPECT_TRUE(proceso.readAllStandardOutput().isEmpty());

        const QString registro =
            QString::fromUtf8(datos.leer(QStringLiteral("estado/VELMORA/launcher.log")));
        EXPECT_TRUE(registro.endsWith("] " + caso.linea + u'\n')) << registro.toStdString();
        EXPECT_EQ(registro.count(u'\n'), 1);
        EXPECT_FALSE(datos.existe(QStringLiteral("datos"))) << "the data folder is not touched";
    }
}

} // namespace
