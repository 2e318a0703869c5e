// The launcher as a player's machine runs it: a copy of the built executable with its own
// launcher.cfg, a private data folder and nginx serving a game tree whose manifest the
// operators' tool wrote.

#include "base/hex.h"
#include "support/carpeta_temporal.h"
#include "support/esperas.h"
#include "support/juego_en_marcha.h"
#include "support/minisign.h"
#include "support/nginx.h"
#include "support/resumen.h"
#include "support/tinyproxy.h"
#include "support/zsync_prueba.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

constexpr int tiempoMaximo = 90'000;

QByteArray leerArchivo(const QString& ruta) {
    QFile archivo(ruta);
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

struct Salida {
    int codigo = -1;
    QStringList lineas;
    QString error;

    QString ultima() const { return lineas.isEmpty() ? QString() : lineas.back(); }
};

class SinVentana : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
        for (const auto& [ruta, contenido] : juego)
            nginx.raiz().escribir(ruta, contenido);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), launcher()));
        app.escribir(QStringLiteral("launcher.cfg"),
                     "# patch server of this test\nurl = " + nginx.url().toEncoded() + "\n");
        entorno.insert(QStringLiteral("XDG_DATA_HOME"), datos.ruta());
        // The support log goes below the test's folder, not the real user's.
        entorno.insert(QStringLiteral("XDG_STATE_HOME"), datos.ruta(QStringLiteral("estado")));
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    /// Writes the manifest of the served tree with the operators' tool.
    void publicar() {
        QProcess herramienta;
        herramienta.start(QStringLiteral(VELMORA_MANIFIESTO),
                          {QStringLiteral("--version"), QStringLiteral("7.1"),
                           QStringLiteral("--solo-si-falta"), QStringLiteral("config/*"),
                           nginx.raiz().ruta(),
                           nginx.raiz().ruta(QStringLiteral("manifest_mac.txt"))});
        ASSERT_TRUE(herramienta.waitForFinished(tiempoMaximo));
        ASSERT_EQ(herramienta.exitCode(), 0) << herramienta.readAllStandardError().toStdString();
    }

    QString launcher() const { return app.ruta(QStringLiteral("VELMORA")); }
    QString instalado(const QString& ruta) const {
        return datos.ruta(QStringLiteral("VELMORA/") + ruta);
    }
    QString salidaArchivo() const { return app.ruta(QStringLiteral("salida.txt")); }

    /// Starts the launcher with stdout in a file (a new instance it starts inherits it).
    void iniciar(QProcess& proceso, const QStringList& argumentos) {
        proceso.setProcessEnvironment(entorno);
        proceso.setStandardOutputFile(salidaArchivo(), QIODevice::Truncate);
        proceso.start(launcher(), argumentos);
        ASSERT_TRUE(proceso.waitForStarted());
    }
    Salida ejecutar(const QStringList& argumentos) {
        QProcess proceso;
        iniciar(proceso, argumentos);
        if (!proceso.waitForFinished(tiempoMaximo))
            ADD_FAILURE() << "the launcher did not end; it wrote:\n"
                          << lineasEscritas().join(u'\n').toStdString();
        return {proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1,
                lineasEscritas(), QString::fromUtf8(proceso.readAllStandardError())};
    }
    QStringList lineasEscritas() const {
        return QString::fromUtf8(leerArchivo(salidaArchivo())).split(u'\n', Qt::SkipEmptyParts);
    }
    void esperarInstalado() {
        const Salida salida = ejecutar({QStringLiteral("--actualizar")});
        ASSERT_EQ(salida.codigo, 0) << salida.lineas.join(u'\n').toStdString();
    }

    const std::vector<std::pair<QString, QByteArray>> juego = {
        {QStringLiteral("VELMORA.app/Contents/MacOS/VELMORA"), aleatorio(4096, 1)},
        {QStringLiteral("pack/root.pck"), aleatorio(1'500'000, 2)},
        {QStringLiteral("datos/ñandú y más.txt"), "texto del juego"},
        {QStringLiteral("config/torvak.cfg"), "WIDTH=1280\nHEIGHT=720\nWINDOWED=1\n"},
    };
    ServidorNginx nginx{{{QStringLiteral("/pack/lento.pck"), 32 * 1024, 512 * 1024},
                         {QStringLiteral("/pack/delta.pck"), 256 * 1024, 1}}};
    CarpetaTemporal app;
    CarpetaTemporal datos;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
};

TEST_F(SinVentana, PrimeraInstalacionBajaVerificaYGuardaLaCache) {
    publicar();

    const Salida salida = ejecutar({QStringLiteral("--actualizar")});

    EXPECT_EQ(salida.codigo, 0) << salida.error.toStdString();
    ASSERT_FALSE(salida.lineas.isEmpty());
    EXPECT_EQ(salida.lineas.front(), QStringLiteral("Buscando actualizaciones…\t\t0"));
    EXPECT_TRUE(salida.lineas.contains(
        QStringLiteral("Comprobando archivos…\t1/4  VELMORA.app/Contents/MacOS/VELMORA\t25")))
        << salida.lineas.join(u'\n').toStdString();
    EXPECT_EQ(salida.ultima(), QStringLiteral("¡Listo para jugar!\t4 archivos actualizados.\t100"));
    const QString cache =
        QString::fromUtf8(leerArchivo(instalado(QStringLiteral("launcher.cache"))));
    for (const auto& [ruta, contenido] : juego) {
        SCOPED_TRACE(ruta.toStdString());
        EXPECT_EQ(leerArchivo(instalado(ruta)), contenido);
        EXPECT_FALSE(QFile::exists(instalado(ruta) + QStringLiteral(".part")));
        EXPECT_TRUE(cache.contains(ruta + u'\t')) << cache.toStdString();
        EXPECT_TRUE(cache.contains(sha256(contenido)));
    }
}

#ifdef __linux__
// Records every file opened below a folder tree while it lives.
class VigiaAperturas {
public:
    explicit VigiaAperturas(const QString& raiz) : fd_(::inotify_init1(IN_NONBLOCK)) {
        vigilar(raiz);
        QDirIterator carpetas(raiz, QDir::Dirs | QDir::NoDotAndDotDot,
                              QDirIterator::Subdirectories);
        while (carpetas.hasNext())
            vigilar(carpetas.next());
    }
    ~VigiaAperturas() { ::close(fd_); }

    QStringList abiertos() {
        QStringList nombres;
        alignas(inotify_event) char bufer[64 * 1024];
        for (ssize_t n; (n = ::read(fd_, bufer, sizeof bufer)) > 0;) {
            for (char* p = bufer; p < bufer + n;) {
                const auto* evento = reinterpret_cast<const inotify_event*>(p);
                if (!(evento->mask & IN_ISDIR) && evento->len > 0)
                    nombres.append(QFile::decodeName(evento->name));
                p += sizeof(inotify_event) + evento->len;
            }
        }
        return nombres;
    }

private:
    void vigilar(const QString& carpeta) {
        ASSERT_GE(::inotify_add_watch(fd_, QFile::encodeName(carpeta).constData(), IN_OPEN), 0);
    }
    int fd_;
};

TEST_F(SinVentana, LaSegundaVezLaCacheRespondeSinAbrirNingunArchivoDelJuego) {
    publicar();
    esperarInstalado();
    VigiaAperturas vigia(datos.ruta(QStringLiteral("VELMORA")));

    const Salida salida = ejecutar({QStringLiteral("--actualizar")});

    EXPECT_EQ(salida.codigo, 0);
    EXPECT_EQ(salida.ultima(),
              QStringLiteral("¡Listo para jugar!\tEl juego está actualizado.\t100"));
    const QStringList abiertos = vigia.abiertos();
    EXPECT_TRUE(abiertos.contains(QStringLiteral("launcher.cache"))) << "the watch saw nothing";
    for (const auto& [ruta, contenido] : juego)
        EXPECT_FALSE(abiertos.contains(QFileInfo(ruta).fileName())) << ruta.toStdString();
}
#endif

TEST_F(SinVentana, UnCambioQueConservaTamanoYTiempoSoloLoVeLaReparacion) {
    publicar();
    esperarInstalado();
    const QString archivo = instalado(QStringLiteral("pack/root.pck"));
    struct stat antes {};
    ASSERT_EQ(::stat(QFile::encodeName(archivo).constData(), &antes), 0);
    QByteArray alterado = juego[1].second;
    alterado[1000] = char(alterado[1000] ^ 0x55);
    {
        QFile escritura(archivo);
        ASSERT_TRUE(escritura.open(QIODevice::WriteOnly));
        escritura.write(alterado);
    }
    const timespec tiempos[2] = {antes.st_atim, antes.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(archivo).constData(), tiempos, 0), 0);

    const Salida normal = ejecutar({QStringLiteral("--actualizar")});
    EXPECT_EQ(normal.ultima(),
              QStringLiteral("¡Listo para jugar!\tEl juego está actualizado.\t100"));
    EXPECT_EQ(leerArchivo(archivo), alterado);

    const Salida reparacion = ejecutar({QStringLiteral("--reparar")});
    EXPECT_EQ(reparacion.codigo, 0) << reparacion.error.toStdString();
    EXPECT_EQ(reparacion.ultima(),
              QStringLiteral("¡Listo para jugar!\t1 archivos actualizados.\t100"));
    EXPECT_EQ(leerArchivo(archivo), juego[1].second);
}

TEST_F(SinVentana, ElArchivoSoloSiFaltaNoSeTocaEnNingunModo) {
    publicar();
    esperarInstalado();
    const QString ajustes = instalado(QStringLiteral("config/torvak.cfg"));
    QFile propio(ajustes);
    ASSERT_TRUE(propio.open(QIODevice::WriteOnly));
    propio.write("WIDTH=800\nHEIGHT=600\nWINDOWED=0\n# del jugador\n");
    propio.close();

    for (const char* modo : {"--actualizar", "--reparar"}) {
        SCOPED_TRACE(modo);
        const Salida salida = ejecutar({QString::fromLatin1(modo)});
        EXPECT_EQ(salida.ultima(),
                  QStringLiteral("¡Listo para jugar!\tEl juego está actualizado.\t100"));
        EXPECT_EQ(leerArchivo(ajustes), "WIDTH=800\nHEIGHT=600\nWINDOWED=0\n# del jugador\n");
    }
}

TEST_F(SinVentana, UnLauncherNuevoSeReemplazaYLaNuevaInstanciaSigueLaActualizacion) {
    // The built launcher with a trailer: another file, still a working program.
    const QByteArray nuevo = leerArchivo(QStringLiteral(VELMORA_EJECUTABLE)) + "\nnueva versión\n";
    nginx.raiz().escribir(QStringLiteral("launcher/VELMORA"), nuevo);
    publicar();

    const Salida salida = ejecutar({QStringLiteral("--actualizar")});

    // One run, one result: the old launcher ends only after the new instance, which started
    // headless with the same argument, has updated the game on the same output.
    EXPECT_EQ(salida.codigo, 0) << salida.lineas.join(u'\n').toStdString();
    EXPECT_TRUE(salida.lineas.contains(QStringLiteral("Actualizando el launcher…\t\t0")));
    const qsizetype relevo = salida.lineas.indexOf(
        QStringLiteral("Actualizando el launcher…\tArrancando la versión nueva…\t100"));
    ASSERT_GE(relevo, 0) << salida.lineas.join(u'\n').toStdString();
    EXPECT_EQ(salida.lineas.value(relevo + 1), QStringLiteral("Buscando actualizaciones…\t\t0"));
    EXPECT_EQ(salida.ultima(), QStringLiteral("¡Listo para jugar!\t4 archivos actualizados.\t100"));
    EXPECT_EQ(leerArchivo(launcher()), nuevo);
    struct stat datosLauncher {};
    ASSERT_EQ(::stat(QFile::encodeName(launcher()).constData(), &datosLauncher), 0);
    EXPECT_EQ(datosLauncher.st_mode & 07777, 0755u);
    EXPECT_FALSE(app.existe(QStringLiteral(".nuevo")));
    EXPECT_FALSE(app.existe(QStringLiteral(".anterior")));
    for (const auto& [ruta, contenido] : juego)
        EXPECT_EQ(leerArchivo(instalado(ruta)), contenido) << ruta.toStdString();

    // The old launcher fetched the manifest and the launcher only: every game file was asked
    // for after a second manifest request, the new instance's.
    const QList<QByteArray> accesos = nginx.accesos();
    const auto esManifiesto = [](const QByteArray& acceso) {
        return acceso.endsWith(" /manifest_mac.txt");
    };
    ASSERT_GE(accesos.size(), 3) << accesos.join('\n').toStdString();
    EXPECT_TRUE(esManifiesto(accesos[0]));
    EXPECT_TRUE(accesos[1].endsWith(" /launcher/VELMORA")) << accesos[1].toStdString();
    EXPECT_TRUE(esManifiesto(accesos[2])) << accesos[2].toStdString();
}

TEST_F(SinVentana, TrasMatarloAMitadDeUnaDescargaSigueDondeIba) {
    const QByteArray lento = aleatorio(1 << 20, 3);
    nginx.raiz().escribir(QStringLiteral("pack/lento.pck"), lento);
    publicar();
    const QString parte = instalado(QStringLiteral("pack/lento.pck.part"));

    QProcess primero;
    iniciar(primero, {QStringLiteral("--actualizar")});
    esperarHasta([&] { return QFileInfo(parte).size() >= 512 * 1024; },
                 std::chrono::milliseconds(tiempoMaximo));
    primero.kill();
    ASSERT_TRUE(primero.waitForFinished(tiempoMaximo));
    const qint64 yaBajado = QFileInfo(parte).size();
    ASSERT_GE(yaBajado, 512 * 1024);
    // The killed launcher's lock file stays behind; nobody holds it, so the next run takes it.
    EXPECT_TRUE(QFile::exists(instalado(QStringLiteral("launcher.lock"))));
    ASSERT_LT(yaBajado, lento.size());

    // Bytes the launcher already holds are spoilt on the server: only a resumed transfer (a
    // range answered with 206) still ends with the published hash.
    QByteArray servido = lento;
    servido.replace(0, 4096, QByteArray(4096, '\0'));
    nginx.raiz().escribir(QStringLiteral("pack/lento.pck"), servido);

    const Salida segundo = ejecutar({QStringLiteral("--actualizar")});

    EXPECT_EQ(segundo.codigo, 0) << segundo.lineas.join(u'\n').toStdString();
    EXPECT_EQ(leerArchivo(instalado(QStringLiteral("pack/lento.pck"))), lento);
    EXPECT_FALSE(QFile::exists(parte));
    const QByteArray reanudada = "206 bytes=" + QByteArray::number(yaBajado) + "- /pack/lento.pck";
    EXPECT_TRUE(nginx.accesos().contains(reanudada)) << nginx.accesos().join('\n').toStdString();
}

/// A second launcher started beside the running one, with its own output.
Salida segundoLauncher(const QString& launcher, const QProcessEnvironment& entorno,
                       const QStringList& argumentos) {
    QProcess proceso;
    proceso.setProcessEnvironment(entorno);
    proceso.start(launcher, argumentos);
    if (!proceso.waitForFinished(tiempoMaximo))
        ADD_FAILURE() << "the second launcher did not end";
    return {proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1,
            QString::fromUtf8(proceso.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            QString::fromUtf8(proceso.readAllStandardError())};
}

TEST_F(SinVentana, UnSegundoLauncherEnLaMismaCarpetaSaleConEstado4) {
    // Past the fast first 512 KiB the rest comes at 32 KiB/s: the first run is still
    // downloading, holding the folder, while the second ones start.
    nginx.raiz().escribir(QStringLiteral("pack/lento.pck"), aleatorio((512 + 64) * 1024, 4));
    publicar();
    QProcess primero;
    iniciar(primero, {QStringLiteral("--actualizar")});
    const QString parte = instalado(QStringLiteral("pack/lento.pck.part"));
    esperarHasta([&] { return QFile::exists(parte); }, std::chrono::milliseconds(tiempoMaximo));
    ASSERT_TRUE(QFile::exists(parte)) << lineasEscritas().join(u'\n').toStdString();

    const QString ocupado = QStringLiteral("Otro launcher está usando esta instalación (%1).")
                                .arg(datos.ruta(QStringLiteral("VELMORA")));
    for (const QStringList& argumentos :
         {QStringList{QStringLiteral("--actualizar")}, QStringList{QStringLiteral("--reparar")}}) {
        SCOPED_TRACE(argumentos.join(u' ').toStdString());
        const Salida segundo = segundoLauncher(launcher(), entorno, argumentos);
        EXPECT_EQ(segundo.codigo, 4);
        EXPECT_EQ(segundo.lineas,
                  QStringList{QStringLiteral("No se pudo actualizar\t%1\t0").arg(ocupado)});
        EXPECT_EQ(segundo.error, "");
    }

    // The first one never noticed: it ends as if alone.
    ASSERT_TRUE(primero.waitForFinished(tiempoMaximo));
    EXPECT_EQ(primero.exitCode(), 0) << lineasEscritas().join(u'\n').toStdString();
    for (const auto& [ruta, contenido] : juego)
        EXPECT_EQ(leerArchivo(instalado(ruta)), contenido) << ruta.toStdString();
}

// Every file below a data folder with its SHA-256 and modification time, but the lock that
// each launcher writes its process id into.
QMap<QString, QString> fotoDe(const QString& carpeta) {
    QMap<QString, QString> foto;
    for (QDirIterator it(carpeta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString ruta = it.next();
        if (it.fileName() != QStringLiteral("launcher.lock"))
            foto.insert(ruta, sha256(leerArchivo(ruta)) + u' ' +
                                  it.fileInfo().lastModified().toString(Qt::ISODateWithMs));
    }
    return foto;
}

TEST_F(SinVentana, ConElJuegoAbiertoSaleConEstado5SinTocarNadaYLaSiguienteActualiza) {
    publicar();
    esperarInstalado();
    const QByteArray nuevo = aleatorio(1'500'000, 9);
    nginx.raiz().escribir(QStringLiteral("pack/root.pck"), nuevo);
    publicar();
    // The player's game, started from its folder by hand rather than by the launcher.
    JuegoEnMarcha abierto(instalado(QStringLiteral("VELMORA.app/Contents/MacOS/VELMORA")));
    ASSERT_TRUE(abierto.enMarcha()) << abierto.problema().toStdString();
    const auto antes = fotoDe(datos.ruta(QStringLiteral("VELMORA")));

    for (const char* modo : {"--actualizar", "--reparar"}) {
        SCOPED_TRACE(modo);
        const Salida salida = ejecutar({QString::fromUtf8(modo)});
        EXPECT_EQ(salida.codigo, 5) << salida.error.toStdString();
        EXPECT_EQ(salida.lineas, QStringList{QStringLiteral(
                                     "El juego está abierto\tCiérralo para actualizar.\t0")});
        EXPECT_EQ(fotoDe(datos.ruta(QStringLiteral("VELMORA"))), antes);
    }

    abierto.cerrar();
    const Salida despues = ejecutar({QStringLiteral("--actualizar")});
    EXPECT_EQ(despues.codigo, 0) << despues.lineas.join(u'\n').toStdString();
    EXPECT_EQ(despues.ultima(),
              QStringLiteral("¡Listo para jugar!\t2 archivos actualizados.\t100"));
    EXPECT_EQ(leerArchivo(instalado(QStringLiteral("pack/root.pck"))), nuevo);
}

// launcher.cfg's proxy carries the run: its patch server has a name only the proxy reaches, and
// the support log names the proxy without its password.
TEST_F(SinVentana, ElProxyDeLauncherCfgLlevaLaActualizacionYElRegistroNoLoDelata) {
    publicar();
    ServidorTinyproxy proxy({QStringLiteral("ana"), QStringLiteral("s3creta"),
                             QStringLiteral(".velmora.invalid"), nginx.puerto()});
    ASSERT_TRUE(proxy.enMarcha()) << proxy.registro().toStdString();
    const QString nombre = QStringLiteral("http://127.0.0.1:") + QString::number(proxy.puerto());
    app.escribir(QStringLiteral("launcher.cfg"),
                 "url = http://parches.velmora.invalid/\nproxy = http://ana:s3creta@127.0.0.1:" +
                     QByteArray::number(proxy.puerto()) + "\n");
    CarpetaTemporal estadoXdg;
    entorno.insert(QStringLiteral("XDG_STATE_HOME"), estadoXdg.ruta());

    const Salida salida = ejecutar({QStringLiteral("--actualizar")});

    EXPECT_EQ(salida.codigo, 0) << salida.lineas.join(u'\n').toStdString();
    EXPECT_TRUE(
        proxy.peticiones().contains("GET http://parches.velmora.invalid/manifest_mac.txt HTTP/1.1"))
        << proxy.peticiones().join('\n').toStdString();
    const QString registro =
        QString::fromUtf8(estadoXdg.leer(QStringLiteral("VELMORA/launcher.log")));
    EXPECT_TRUE(registro.contains(QStringLiteral("proxy = ") + nombre + u';'))
        << registro.toStdString();
    EXPECT_FALSE(registro.contains(QStringLiteral("s3creta"))) << registro.toStdString();
}

// The window answers a later window start on its folder through its local channel: the later
// one brings it to the front and ends at once, and a headless run still finds the folder held.
TEST_F(SinVentana, UnaSegundaVentanaTraeLaPrimeraAlFrenteYSale) {
    publicar();
    QProcess ventana;
    iniciar(ventana, {});
    const QString bloqueo = instalado(QStringLiteral("launcher.lock"));
    const QByteArray pid = QByteArray::number(ventana.processId()) + '\n';
    esperarHasta([&] { return leerArchivo(bloqueo) == pid; },
                 std::chrono::milliseconds(tiempoMaximo));
    ASSERT_EQ(leerArchivo(bloqueo), pid);

    const Salida segunda = segundoLauncher(launcher(), entorno, {});
    EXPECT_EQ(segunda.codigo, 0) << segunda.error.toStdString();
    EXPECT_EQ(ventana.state(), QProcess::Running);

    const Salida sinVentana =
        segundoLauncher(launcher(), entorno, {QStringLiteral("--actualizar")});
    EXPECT_EQ(sinVentana.codigo, 4);
    EXPECT_EQ(ventana.state(), QProcess::Running);

    ventana.terminate();
    ASSERT_TRUE(ventana.waitForFinished(tiempoMaximo));
}

TEST_F(SinVentana, UnaDeltaMatadaSigueDondeIba) {
    // The player has the old version; the new one changes two regions far apart, which one
    // multipart request fetches slowly enough to kill the launcher between them.
    const QByteArray viejo = aleatorio(4 << 20, 7);
    QByteArray nuevo = viejo;
    nuevo.replace(1 << 20, 384 << 10, aleatorio(384 << 10, 8));
    nuevo.replace(3 << 20, 384 << 10, aleatorio(384 << 10, 9));
    const QString publicado = nginx.raiz().escribir(QStringLiteral("pack/delta.pck"), nuevo);
    nginx.raiz().escribir(QStringLiteral("pack/delta.pck.zsync"), controlDeZsyncmake(publicado));
    publicar();
    datos.escribir(QStringLiteral("VELMORA/pack/delta.pck"), viejo);
    const QString diario = instalado(QStringLiteral("pack/delta.pck.part.bloques"));

    QProcess primero;
    iniciar(primero, {QStringLiteral("--actualizar")});
    // Two header lines, then one line per range received whole.
    esperarHasta([&] { return leerArchivo(diario).count('\n') >= 3; },
                 std::chrono::milliseconds(tiempoMaximo));
    primero.kill();
    ASSERT_TRUE(primero.waitForFinished(tiempoMaximo));
    ASSERT_EQ(leerArchivo(diario).count('\n'), 3) << leerArchivo(diario).toStdString();

    const Salida segundo = ejecutar({QStringLiteral("--actualizar")});

    EXPECT_EQ(segundo.codigo, 0) << segundo.lineas.join(u'\n').toStdString();
    EXPECT_EQ(leerArchivo(instalado(QStringLiteral("pack/delta.pck"))), nuevo);
    EXPECT_FALSE(QFile::exists(diario));
    QList<QByteArray> pedidos;
    for (const QByteArray& acceso : nginx.accesos())
        if (acceso.endsWith(" /pack/delta.pck"))
            pedidos.append(acceso.split(' ')[1]);
    // Both ranges first; after the kill only the one that had not arrived.
    ASSERT_EQ(pedidos.size(), 2) << nginx.accesos().join('\n').toStdString();
    const QList<QByteArray> rangos = pedidos[0].mid(6).split(',');
    ASSERT_EQ(rangos.size(), 2) << pedidos[0].toStdString();
    EXPECT_EQ(pedidos[1], "bytes=" + rangos[1]);
}

TEST_F(SinVentana, UnFalloTerminaConEstado1YLaCausaEnLaUltimaLinea) {
    publicar();
    nginx.raiz().escribir(QStringLiteral("manifest_mac.txt"), "#version\t1\n");

    const Salida salida = ejecutar({QStringLiteral("--reparar")});

    EXPECT_EQ(salida.codigo, 1);
    EXPECT_EQ(salida.ultima(),
              QStringLiteral("No se pudo actualizar\tEl manifiesto del servidor está vacío.\t0"));
}

// libcrypto is loaded at its first use, after the start: a system without it gets the cause.
TEST_F(SinVentana, SinLibcryptoTerminaConEstado1YLaCausa) {
    publicar();
    entorno.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(VELMORA_CRYPTO_VACIA));

    const Salida salida = ejecutar({QStringLiteral("--actualizar")});

    EXPECT_EQ(salida.codigo, 1) << salida.lineas.join(u'\n').toStdString();
    EXPECT_TRUE(salida.ultima().startsWith(QStringLiteral("No se pudo actualizar\t")))
        << salida.ultima().toStdString();
    EXPECT_TRUE(salida.ultima().contains(QStringLiteral("No se pudo cargar libcrypto: ")))
        << salida.ultima().toStdString();
}

TEST_F(SinVentana, UnCampoConControlesLlegaEscapadoALaTerminalAlJsonYAlRegistro) {
    // A path holding ESC[31m painted the operator's terminal red, a CR rewrote the line.
    const CarpetaTemporal estado;
    entorno.insert(QStringLiteral("XDG_STATE_HOME"), estado.ruta());
    const struct {
        QString campo;
        QString escapado;
    } casos[] = {
        {QStringLiteral("pack/\x1b[31mrojo"), QStringLiteral("pack/\\x1b[31mrojo")},
        {QStringLiteral("pack/a\rb"), QStringLiteral("pack/a\\x0db")},
        {QStringLiteral("pack/a\x7f"), QStringLiteral("pack/a\\x7f")},
        {QStringLiteral("pack/a\u0085b"), QStringLiteral("pack/a\\x85b")},
        {QStringLiteral("pack/\u202enib.exe"), QStringLiteral("pack/\\u202enib.exe")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.escapado.toStdString());
        nginx.raiz().escribir(QStringLiteral("manifest_mac.txt"),
                              QString(64, u'a').toUtf8() + "\t1\t\t" + caso.campo.toUtf8() + "\n");
        const QString detalle = QStringLiteral("Manifiesto no válido: ") + caso.escapado;

        const Salida lineas = ejecutar({QStringLiteral("--actualizar")});
        const QByteArray crudas = leerArchivo(salidaArchivo());
        const Salida json = ejecutar({QStringLiteral("--actualizar"), QStringLiteral("--json")});
        const QByteArray crudoJson = leerArchivo(salidaArchivo());
        const QByteArray registro =
            leerArchivo(estado.ruta(QStringLiteral("VELMORA/launcher.log")));

        EXPECT_EQ(lineas.codigo, 1);
        EXPECT_EQ(lineas.ultima(), QStringLiteral("No se pudo actualizar\t") + detalle + "\t0");
        EXPECT_EQ(json.codigo, 1);
        EXPECT_EQ(QJsonDocument::fromJson(json.ultima().toUtf8())["detalle"].toString(), detalle);
        EXPECT_TRUE(registro.contains(detalle.toUtf8())) << registro.toStdString();
        for (const QByteArray& salida : {crudas, crudoJson, registro})
            EXPECT_FALSE(salida.contains(caso.campo.toUtf8()));
    }
}

TEST_F(SinVentana, ConClaveSoloSeInstalaElManifiestoQueElOperadorFirmo) {
    publicar();
    const ParClaves claves;
    const QByteArray manifiesto = nginx.raiz().leer(QStringLiteral("manifest_mac.txt"));
    nginx.raiz().escribir(QStringLiteral("manifest_mac.txt.minisig"), claves.firmar(manifiesto));
    app.escribir(QStringLiteral("launcher.cfg"), "url = " + nginx.url().toEncoded() +
                                                     "\nclaves = " + claves.publica().toUtf8() +
                                                     "\n");
    // Changed after signing: refused before any game file is asked for.
    nginx.raiz().escribir(QStringLiteral("manifest_mac.txt"),
                          manifiesto + sha256("otro").toUtf8() + "\t4\t\tpack/otro.pck\n");

    const Salida rechazo = ejecutar({QStringLiteral("--actualizar")});
    EXPECT_EQ(rechazo.codigo, 1);
    EXPECT_EQ(rechazo.ultima(),
              QStringLiteral("No se pudo actualizar\tLa firma del manifiesto no es válida.\t0"));
    EXPECT_FALSE(QFile::exists(instalado(QStringLiteral("pack/root.pck"))));

    nginx.raiz().escribir(QStringLiteral("manifest_mac.txt"), manifiesto);
    const Salida salida = ejecutar({QStringLiteral("--actualizar")});
    EXPECT_EQ(salida.codigo, 0) << salida.lineas.join(u'\n').toStdString();
    for (const auto& [ruta, contenido] : juego)
        EXPECT_EQ(leerArchivo(instalado(ruta)), contenido) << ruta.toStdString();
    const QList<QByteArray> accesos = nginx.accesos();
    ASSERT_GE(accesos.size(), 5) << accesos.join('\n').toStdString();
    EXPECT_TRUE(accesos[0].endsWith(" /manifest_mac.txt"));
    EXPECT_TRUE(accesos[1].endsWith(" /manifest_mac.txt.minisig"));
    EXPECT_TRUE(accesos[2].endsWith(" /manifest_mac.txt"));
    EXPECT_TRUE(accesos[3].endsWith(" /manifest_mac.txt.minisig"));
}

TEST_F(SinVentana, ArgumentosDeMasSonUnErrorDeUso) {
    for (const QStringList& argumentos :
         {QStringList{QStringLiteral("--actualizar"), QStringLiteral("--reparar")},
          QStringList{QStringLiteral("--reparar"), QStringLiteral("extra")},
          QStringList{QStringLiteral("--captura"), QStringLiteral("x.png"),
                      QStringLiteral("--actualizar")}}) {
        SCOPED_TRACE(argumentos.join(u' ').toStdString());
        const Salida salida = ejecutar(argumentos);
        EXPECT_EQ(salida.codigo, 2);
        EXPECT_TRUE(salida.lineas.isEmpty());
        EXPECT_EQ(salida.error.count(u'\n'), 1) << salida.error.toStdString();
        EXPECT_FALSE(datos.existe(QStringLiteral("VELMORA")));
    }
}

} // namespace
