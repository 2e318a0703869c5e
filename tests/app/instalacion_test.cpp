// The launcher as it is shipped: installed with cmake --install into a per-user prefix, and
// packaged as a .deb, unpacked into a temporary root. From each place a headless update runs
// against nginx with the launcher.cfg of share/velmora/, and the desktop files are in place.

#include "support/carpeta_temporal.h"
#include "support/juego_publicado.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

constexpr int tiempoMaximo = 120'000;

struct Orden {
    int codigo = -1;
    QString salida;
};

Orden correr(const QString& programa, const QStringList& argumentos) {
    QProcess proceso;
    proceso.setProcessChannelMode(QProcess::MergedChannels);
    proceso.start(programa, argumentos);
    if (!proceso.waitForFinished(tiempoMaximo)) {
        proceso.kill();
        proceso.waitForFinished();
        return {-1, QString::fromUtf8(proceso.readAll())};
    }
    return {proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1,
            QString::fromUtf8(proceso.readAll())};
}

const QString id = QStringLiteral(VELMORA_ID);

/// The layout below a prefix, the headless update run from it and its support log.
void comprobarInstalacion(const QString& prefijo) {
    for (const QString& archivo :
         {QStringLiteral("bin/VELMORA"), QStringLiteral("share/velmora/launcher.cfg"),
          QStringLiteral("share/velmora/resources/guerrero.jpg"),
          QStringLiteral("share/velmora/resources/logo.png"),
          "share/applications/" + id + ".desktop", "share/metainfo/" + id + ".metainfo.xml",
          "share/icons/hicolor/16x16/apps/" + id + ".png",
          "share/icons/hicolor/256x256/apps/" + id + ".png"}) {
        EXPECT_TRUE(QFile::exists(prefijo + u'/' + archivo)) << archivo.toStdString();
    }
    QFile entrada(prefijo + "/share/applications/" + id + ".desktop");
    ASSERT_TRUE(entrada.open(QIODevice::ReadOnly));
    const QString escritorio = QString::fromUtf8(entrada.readAll());
    for (const char* linea : {"Categories=Game;", "StartupWMClass=VELMORA", "SingleMainWindow=true",
                              "Exec=VELMORA", "Icon="}) {
        EXPECT_TRUE(escritorio.contains(QString::fromUtf8(linea))) << linea;
    }

    const QString launcher = prefijo + QStringLiteral("/bin/VELMORA");
    EXPECT_EQ(correr(launcher, {QStringLiteral("--version")}).salida,
              QStringLiteral("VELMORA " VELMORA_VERSION "\n"));

    JuegoPublicado juego(QStringLiteral(VELMORA_MANIFIESTO),
                         {{QStringLiteral("pack/root.pck"), QByteArray(300'000, 'p')},
                          {QStringLiteral("datos/a.txt"), "texto"}});
    ASSERT_TRUE(juego.listo()) << juego.problema().toStdString();
    // Only share/velmora/ holds a launcher.cfg: the run must find it there.
    QFile ajustes(prefijo + QStringLiteral("/share/velmora/launcher.cfg"));
    ASSERT_TRUE(ajustes.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ajustes.write(juego.configuracion());
    ajustes.close();

    const Ejecucion salida = juego.ejecutar(launcher, {QStringLiteral("--actualizar")});

    EXPECT_EQ(salida.codigo, 0) << salida.lineas.join(u'\n').toStdString()
                                << salida.error.toStdString();
    EXPECT_EQ(salida.lineas.value(salida.lineas.size() - 1),
              QStringLiteral("¡Listo para jugar!\t2 archivos actualizados.\t100"));
    EXPECT_EQ(QFile(juego.instalado(QStringLiteral("pack/root.pck"))).size(), 300'000);
    QFile registro(juego.estado().ruta(QStringLiteral("VELMORA/launcher.log")));
    ASSERT_TRUE(registro.open(QIODevice::ReadOnly));
    const QString lineas = QString::fromUtf8(registro.readAll());
    EXPECT_TRUE(lineas.contains(QStringLiteral("estado: ¡Listo para jugar!")))
        << lineas.toStdString();
}

TEST(Instalacion, PrefijoDeUsuario) {
    CarpetaTemporal prefijo;
    const Orden instalar = correr(QStringLiteral(VELMORA_CMAKE),
                                  {QStringLiteral("--install"), QStringLiteral(VELMORA_BUILD),
                                   QStringLiteral("--prefix"), prefijo.ruta()});
    ASSERT_EQ(instalar.codigo, 0) << instalar.salida.toStdString();
    comprobarInstalacion(prefijo.ruta());
}

TEST(Instalacion, PaqueteDebDesempaquetado) {
    CarpetaTemporal trabajo;
    const Orden paquete = correr(
        QStringLiteral(VELMORA_CPACK),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(VELMORA_BUILD "/CPackConfig.cmake"), QStringLiteral("-B"), trabajo.ruta()});
    ASSERT_EQ(paquete.codigo, 0) << paquete.salida.toStdString();
    const QStringList debs = QDir(trabajo.ruta()).entryList({QStringLiteral("*.deb")});
    ASSERT_EQ(debs.size(), 1) << paquete.salida.toStdString();
    const QString deb = trabajo.ruta(debs[0]);

    const Orden campos =
        correr(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Package"),
                                            QStringLiteral("Version"), QStringLiteral("Depends")});
    EXPECT_TRUE(campos.salida.contains(QStringLiteral("Package: velmora-launcher")))
        << campos.salida.toStdString();
    EXPECT_TRUE(campos.salida.contains(QStringLiteral("Version: " VELMORA_VERSION)));
    EXPECT_TRUE(campos.salida.contains(QStringLiteral("libqt6network6")))
        << campos.salida.toStdString();
    const Orden conffiles = correr(QStringLiteral("dpkg-deb"),
                                   {QStringLiteral("-I"), deb, QStringLiteral("conffiles")});
    EXPECT_EQ(conffiles.salida.trimmed(), QStringLiteral("/usr/share/velmora/launcher.cfg"));

    const QString raiz = trabajo.ruta(QStringLiteral("raiz"));
    const Orden desempaquetar =
        correr(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, raiz});
    ASSERT_EQ(desempaquetar.codigo, 0) << desempaquetar.salida.toStdString();
    comprobarInstalacion(raiz + QStringLiteral("/usr"));
}

} // namespace
