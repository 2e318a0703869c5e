// The launcher as it is shipped: installed with cmake --install into a per-user prefix, and
// packaged as a .deb, unpacked into a temporary root. From each place a headless update runs
// against nginx with the launcher.cfg of share/velmora/, and the desktop files are in place.

#include "support/carpeta_temporal.h"
#include "support/juego_publicado.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <iostream>

namespace {

// In milliseconds: two minutes for each program that correr() runs, packaging and lintian
// included.
constexpr int tiempoMaximo = 120'000;

// The code stays -1 unless the program ended normally, so a crash, a timeout or a program that
// could not start is never taken for exit code 0.
struct Orden {
    int codigo = -1;
    QString salida;
};

Orden correr(const QString& programa, const QStringList& argumentos) {
    QProcess proceso;
    // Standard error goes into the same text, so the failure messages of the tests show what the
    // program complained about.
    proceso.setProcessChannelMode(QProcess::MergedChannels);
    proceso.start(programa, argumentos);
    // False on a timeout, but also when the program could not be started. After the kill, the
    // second wait lets the process end before its QProcess is destroyed, and what it had written
    // until then is still returned.
    if (!proceso.waitForFinished(tiempoMaximo)) {
        proceso.kill();
        proceso.waitForFinished();
        return {-1, QString::fromUtf8(proceso.readAll())};
    }
    // The exit code means something only after a normal exit, so a crash is turned into -1.
    return {proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1,
            QString::fromUtf8(proceso.readAll())};
}

const QString id = QStringLiteral(VELMORA_ID);

/// Where one layout puts the executable, launcher.cfg and the shared files, below its root.
struct Disposicion {
    // All three paths are relative and have no leading slash, because comprobarInstalacion() puts
    // one between prefix and path: prefix /tmp/x and bin/VELMORA give /tmp/x/bin/VELMORA.
    QString programa;
    QString ajustes;
    QString compartida;
};

/// The layout below a prefix, the headless update run from it and its support log.
void comprobarInstalacion(const QString& prefijo, const Disposicion& disposicion) {
    for (const QString& archivo :
         {disposicion.programa, disposicion.ajustes,
          disposicion.compartida + QStringLiteral("/velmora/resources/guerrero.jpg"),
          disposicion.compartida + QStringLiteral("/velmora/resources/logo.png"),
          disposicion.compartida + "/applications/" + id + ".desktop",
          disposicion.compartida + "/metainfo/" + id + ".metainfo.xml",
          disposicion.compartida + "/icons/hicolor/16x16/apps/" + id + ".png",
          disposicion.compartida + "/icons/hicolor/256x256/apps/" + id + ".png"}) {
        // This check has to come before launcher.cfg is opened for writing below, since opening
        // would create the file and hide that the installation lacks it. A missing file does not
        // stop the loop, so one run names them all.
        EXPECT_TRUE(QFile::exists(prefijo + u'/' + archivo)) << archivo.toStdString();
    }
    QFile entrada(prefijo + u'/' + disposicion.compartida + "/applications/" + id + ".desktop");
    ASSERT_TRUE(entrada.open(QIODevice::ReadOnly));
    const QString escritorio = QString::fromUtf8(entrada.readAll());
    for (const char* linea :
         {"Categories=Game;", "StartupWMClass=VELMORA", "Exec=VELMORA", "Icon="}) {
        EXPECT_TRUE(escritorio.contains(QString::fromUtf8(linea))) << linea;
    }

    const QString launcher = prefijo + u'/' + disposicion.programa;
    // The whole merged output is compared, so a warning on standard error would fail this too.
    EXPECT_EQ(correr(launcher, {QStringLiteral("--version")}).salida,
              QStringLiteral("VELMORA " VELMORA_VERSION "\n"));

    // The checks after the run depend on this content: two files for the final message, and
    // 300,000 bytes for the size of root.pck.
    JuegoPublicado juego(QStringLiteral(VELMORA_MANIFIESTO),
                         {{QStringLiteral("pack/root.pck"), QByteArray(300'000, 'p')},
                          {QStringLiteral("datos/a.txt"), "texto"}});
    ASSERT_TRUE(juego.listo()) << juego.problema().toStdString();
    // Only this layout's place holds a launcher.cfg: the run must find it there.
    QFile ajustes(prefijo + u'/' + disposicion.ajustes);
    // Truncate drops the installed settings, so that only those of the test server remain.
    ASSERT_TRUE(ajustes.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ajustes.write(juego.configuracion());
    // Closed before the launcher starts, so that the buffered text is on disk when it reads the
    // file.
    ajustes.close();

    const Ejecucion salida = juego.ejecutar(launcher, {QStringLiteral("--actualizar")});

    EXPECT_EQ(salida.codigo, 0) << salida.lineas.join(u'\n').toStdString()
                                << salida.error.toStdString();
    // The last line holds state, detail and percentage, separated by tabs. With no lines at all
    // the index is -1 and value() gives an empty string, so the check fails without reading
    // outside the list.
    EXPECT_EQ(salida.lineas.value(salida.lineas.size() - 1),
              QStringLiteral("¡Listo para jugar!\t2 archivos actualizados.\t100"));
    EXPECT_EQ(QFile(juego.instalado(QStringLiteral("pack/root.pck"))).size(), 300'000);
    QFile registro(juego.estado().ruta(QStringLiteral("VELMORA/launcher.log")));
    ASSERT_TRUE(registro.open(QIODevice::ReadOnly));
    const QString lineas = QString::fromUtf8(registro.readAll());
    EXPECT_TRUE(lineas.contains(QStringLiteral("estado: ¡Listo para jugar!")))
        << lineas.toStdString();
}

// Installs from the finished build tree into a temporary prefix, then hands that prefix to the
// common checks. A failed install stops the test, as every later check would only repeat the
// failure.
TEST(Instalacion, PrefijoDeUsuario) {
    CarpetaTemporal prefijo;
    const Orden instalar = correr(QStringLiteral(VELMORA_CMAKE),
                                  {QStringLiteral("--install"), QStringLiteral(VELMORA_BUILD),
                                   QStringLiteral("--prefix"), prefijo.ruta()});
    ASSERT_EQ(instalar.codigo, 0) << instalar.salida.toStdString();
    comprobarInstalacion(prefijo.ruta(),
                         {QStringLiteral("bin/VELMORA"),
                          QStringLiteral("share/velmora/launcher.cfg"), QStringLiteral("share")});
}

// Goes from building the package to reading its control data, checking it with lintian and
// unpacking it. The package is never installed on the system, and all its files stay in one
// temporary folder.
TEST(Instalacion, PaqueteDebDesempaquetado) {
    CarpetaTemporal trabajo;
    const Orden paquete = correr(
        QStringLiteral(VELMORA_CPACK),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(VELMORA_BUILD "/CPackConfig.cmake"), QStringLiteral("-B"), trabajo.ruta()});
    ASSERT_EQ(paquete.codigo, 0) << paquete.salida.toStdString();
    const QStringList debs = QDir(trabajo.ruta()).entryList({QStringLiteral("*.deb")});
    // Exactly one package: with none, debs[0] below would be out of range, and with several it
    // would be unclear which one is tested.
    ASSERT_EQ(debs.size(), 1) << paquete.salida.toStdString();
    const QString deb = trabajo.ruta(debs[0]);

    // Asked for more than one field, dpkg-deb prints each with its name in front, which is why the
    // searches below include "Package: " and "Version: ".
    const Orden campos =
        correr(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Package"),
                                            QStringLiteral("Version"), QStringLiteral("Depends")});
    EXPECT_TRUE(campos.salida.contains(QStringLiteral("Package: velmora-launcher")))
        << campos.salida.toStdString();
    EXPECT_TRUE(campos.salida.contains(QStringLiteral("Version: " VELMORA_VERSION)));
    EXPECT_TRUE(campos.salida.contains(QStringLiteral("libqt6network6")))
        << campos.salida.toStdString();
    // Loaded at run time, so the scan of the linked libraries does not find them.
    for (const char* dependencia : {"libcurl4 (>= 7.85.0)", "libssl3 (>= 3.0.0)"})
        EXPECT_TRUE(campos.salida.contains(QLatin1String(dependencia)))
            << campos.salida.toStdString();
    const Orden conffiles = correr(QStringLiteral("dpkg-deb"),
                                   {QStringLiteral("-I"), deb, QStringLiteral("conffiles")});
    // The whole list is compared, so a second configuration file in the package would fail here as
    // well.
    EXPECT_EQ(conffiles.salida.trimmed(), QStringLiteral("/etc/velmora/launcher.cfg"));

    // Debian's checker: no error. Its warnings and notes go to the test's output.
    const Orden lintian = correr(QStringLiteral("lintian"),
                                 {QStringLiteral("--tag-display-limit"), QStringLiteral("0"),
                                  QStringLiteral("--display-info"), deb});
    std::cout << lintian.salida.toStdString();
    // Splitting first lets the pattern match at the start of each line, where lintian puts the
    // severity letter.
    const QStringList errores =
        lintian.salida.split(u'\n').filter(QRegularExpression(QStringLiteral("^E: ")));
    EXPECT_TRUE(errores.isEmpty()) << errores.join(u'\n').toStdString();
    // An empty error list also results when lintian could not start: correr() then gives -1 and no
    // text. This check tells that case apart from a package without errors.
    EXPECT_TRUE(lintian.salida.contains(QStringLiteral("velmora-launcher")) || lintian.codigo == 0)
        << "lintian did not run: " << lintian.salida.toStdString();

    const QString raiz = trabajo.ruta(QStringLiteral("raiz"));
    // The -x option only extracts files and runs no package scripts, so the folder can stand in
    // for the root directory.
    const Orden desempaquetar =
        correr(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, raiz});
    ASSERT_EQ(desempaquetar.codigo, 0) << desempaquetar.salida.toStdString();
    // The package's /etc sits beside its /usr: the launcher in usr/games looks for it there.
    comprobarInstalacion(raiz,
                         {QStringLiteral("usr/games/VELMORA"),
                          QStringLiteral("etc/velmora/launcher.cfg"), QStringLiteral("usr/share")});
    // The common checks write only to the copy in etc, so a file found here could not come from
    // them.
    EXPECT_FALSE(QFile::exists(raiz + QStringLiteral("/usr/share/velmora/launcher.cfg")));
    for (const char* archivo : {"/usr/share/doc/velmora-launcher/copyright",
                                "/usr/share/doc/velmora-launcher/changelog.Debian.gz",
                                "/usr/share/man/man6/VELMORA.6.gz"})
        EXPECT_TRUE(QFile::exists(raiz + QString::fromUtf8(archivo))) << archivo;
}

} // namespace
