// The game client of the data folder as the system lists running programs: real processes
// started from copies of the demo's game.

#include "settings/juego_abierto.h"
#include "support/carpeta_temporal.h"
#include "support/juego_en_marcha.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(JuegoAbierto, ProgramaDelJuegoDeUnPaqueteYDeUnArchivo) {
    CarpetaTemporal datos;
    datos.escribir(QStringLiteral("cliente"), "x");
    ASSERT_TRUE(QDir().mkpath(datos.ruta(QStringLiteral("VELMORA.app"))));
    ASSERT_TRUE(QDir().mkpath(datos.ruta(QStringLiteral("Otro"))));
    EXPECT_EQ(programaDelJuego(datos.ruta(QStringLiteral("cliente"))),
              datos.ruta(QStringLiteral("cliente")));
    EXPECT_EQ(programaDelJuego(datos.ruta(QStringLiteral("VELMORA.app"))),
              datos.ruta(QStringLiteral("VELMORA.app/Contents/MacOS/VELMORA")));
    EXPECT_EQ(programaDelJuego(datos.ruta(QStringLiteral("Otro"))),
              datos.ruta(QStringLiteral("Otro/Contents/MacOS/Otro")));
}

TEST(JuegoAbierto, VeElClienteDeEstaCarpetaYSoloEse) {
    const struct {
        const char* nombre;
        const char* juego;    // the game location below the data folder
        const char* programa; // what runs, below the data folder, or the other folder with "@"
        bool abierto;
    } casos[] = {
        {"plain program", "cliente", "cliente", true},
        {"bundle's program", "VELMORA.app", "VELMORA.app/Contents/MacOS/VELMORA", true},
        {"bundle's helper", "VELMORA.app", "VELMORA.app/Contents/Helpers/ayuda", true},
        {"same program elsewhere", "VELMORA.app", "@VELMORA.app/Contents/MacOS/VELMORA", false},
        {"another program of the folder", "cliente", "cliente-viejo", false},
        {"a file's name that starts like the bundle's", "VELMORA.app", "VELMORA.app2", false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal datos;
        CarpetaTemporal otra;
        const QString juego = datos.ruta(QString::fromUtf8(caso.juego));
        if (QString::fromUtf8(caso.juego).endsWith(QStringLiteral(".app")))
            ASSERT_TRUE(QDir().mkpath(juego));
        else
            datos.escribir(QString::fromUtf8(caso.juego), "cliente instalado");
        const QString programa = QString::fromUtf8(caso.programa);
        JuegoEnMarcha enMarcha(programa.startsWith(u'@') ? otra.ruta(programa.sliced(1))
                                                         : datos.ruta(programa));
        ASSERT_TRUE(enMarcha.enMarcha()) << enMarcha.problema().toStdString();
        EXPECT_EQ(juegoAbierto(juego), caso.abierto);
        enMarcha.cerrar();
        EXPECT_FALSE(juegoAbierto(juego)) << "an ended game still counts as open";
    }
}

TEST(JuegoAbierto, UnaCarpetaDeDatosPorUnEnlaceSimbolico) {
    CarpetaTemporal base;
    ASSERT_TRUE(QDir().mkpath(base.ruta(QStringLiteral("real"))));
    ASSERT_TRUE(
        QFile::link(base.ruta(QStringLiteral("real")), base.ruta(QStringLiteral("enlace"))));
    JuegoEnMarcha enMarcha(base.ruta(QStringLiteral("real/cliente")));
    ASSERT_TRUE(enMarcha.enMarcha()) << enMarcha.problema().toStdString();
    EXPECT_TRUE(juegoAbierto(base.ruta(QStringLiteral("enlace/cliente"))));
}

// An update that went on under a running game left it running a file no longer on disk.
TEST(JuegoAbierto, UnClienteCuyoArchivoFueReemplazadoSigueAbierto) {
    for (const bool borrado : {false, true}) {
        SCOPED_TRACE(borrado ? "removed" : "replaced");
        CarpetaTemporal datos;
        const QString cliente = datos.ruta(QStringLiteral("cliente"));
        JuegoEnMarcha enMarcha(cliente);
        ASSERT_TRUE(enMarcha.enMarcha()) << enMarcha.problema().toStdString();
        ASSERT_TRUE(QFile::remove(cliente));
        if (!borrado)
            datos.escribir(QStringLiteral("cliente"), "la versión nueva");
        EXPECT_TRUE(juegoAbierto(cliente));
    }
}

} // namespace
