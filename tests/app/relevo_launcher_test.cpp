// A copy of the built launcher meets a new launcher build that does not work, a launcher
// folder it cannot write, and, with its window, a new build that takes its time to prove
// itself. nginx serves the game and the build.

#include "support/carpeta_temporal.h"
#include "support/esperas.h"
#include "support/nginx.h"
#include "support/resumen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int tiempoMaximo = 60'000;

QByteArray leerArchivo(const QString& ruta) {
    QFile archivo(ruta);
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

int modo(const QString& archivo) {
    struct stat datos {};
    return ::stat(QFile::encodeName(archivo).constData(), &datos) == 0 ? int(datos.st_mode & 07777)
                                                                       : -1;
}

struct Salida {
    int codigo = -1;
    QStringList lineas;
    QString ultima() const { return lineas.isEmpty() ? QString() : lineas.back(); }
};

class RelevoLauncher : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), launcher()));
        original = leerArchivo(launcher());
        modoOriginal = modo(launcher());
        app.escribir(QStringLiteral("launcher.cfg"), "url = " + nginx.url().toEncoded() + "\n");
        entorno.insert(QStringLiteral("XDG_DATA_HOME"), datos.ruta());
        // The support log goes below the test's folder, not the real user's.
        entorno.insert(QStringLiteral("XDG_STATE_HOME"), datos.ruta(QStringLiteral("estado")));
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    /// Serves the game files and the given launcher build under a manifest that lists them.
    void publicar(const QByteArray& build) {
        QByteArray manifiesto = "#version\t9.0\n";
        const auto listar = [&](const QString& ruta, const QByteArray& contenido) {
            nginx.raiz().escribir(ruta, contenido);
            manifiesto += sha256(contenido).toUtf8() + '\t' + QByteArray::number(contenido.size()) +
                          "\t\t" + ruta.toUtf8() + '\n';
        };
        listar(QStringLiteral("launcher/VELMORA"), build);
        for (const auto& [ruta, contenido] : juego)
            listar(ruta, contenido);
        nginx.raiz().escribir(QStringLiteral("manifest_mac.txt"), manifiesto);
    }

    QString launcher() const { return app.ruta(QStringLiteral("VELMORA")); }
    QString instalado(const QString& ruta) const {
        return datos.ruta(QStringLiteral("VELMORA/") + ruta);
    }

    Salida ejecutar(const QString& programa, const QStringList& argumentos) {
        QProcess proceso;
        proceso.setProcessEnvironment(entorno);
        proceso.start(programa, argumentos);
        if (!proceso.waitForFinished(tiempoMaximo))
            ADD_FAILURE() << "the launcher did not end";
        const QString salida = QString::fromUtf8(proceso.readAllStandardOutput());
        return {proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1,
                salida.split(u'\n', Qt::SkipEmptyParts)};
    }
    Salida actualizar() { return ejecutar(launcher(), {QStringLiteral("--actualizar")}); }

    void esperarLauncherComoAntes() {
        EXPECT_EQ(leerArchivo(launcher()), original);
        EXPECT_EQ(modo(launcher()), modoOriginal);
        EXPECT_FALSE(app.existe(QStringLiteral(".anterior")));
        EXPECT_FALSE(app.existe(QStringLiteral(".nuevo")));
    }
    void esperarJuegoInstalado() {
        for (const auto& [ruta, contenido] : juego)
            EXPECT_EQ(leerArchivo(instalado(ruta)), contenido) << ruta.toStdString();
    }
    bool pidioElLauncherDesde(qsizetype desde) const {
        const QList<QByteArray> accesos = nginx.accesos();
        for (qsizetype i = desde; i < accesos.size(); ++i) {
            if (accesos[i].endsWith(" /launcher/VELMORA"))
                return true;
        }
        return false;
    }

    const std::vector<std::pair<QString, QByteArray>> juego = {
        {QStringLiteral("pack/root.pck"), QByteArray(200'000, 'r')},
        {QStringLiteral("datos/mapa.txt"), "mapa del juego"},
    };
    ServidorNginx nginx;
    CarpetaTemporal app;
    CarpetaTemporal datos;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    QByteArray original;
    int modoOriginal = -1;
};

struct BuildRota {
    const char* nombre;
    QByteArray contenido;
    QString causa;
};

class BuildQueNoArranca : public RelevoLauncher, public testing::WithParamInterface<BuildRota> {
protected:
    QString marcaDeInicios() const { return app.ruta(QStringLiteral("inicios")); }
    QByteArray build() const {
        QByteArray contenido = GetParam().contenido;
        contenido.replace("INICIOS", QFile::encodeName(marcaDeInicios()));
        return contenido;
    }
};

TEST_P(BuildQueNoArranca, SeDevuelveElAnteriorElJuegoLlegaYNoSeVuelveAProbar) {
    publicar(build());

    const Salida primera = actualizar();

    EXPECT_EQ(primera.codigo, 0) << primera.lineas.join(u'\n').toStdString();
    EXPECT_EQ(primera.ultima(), QStringLiteral("¡Listo para jugar!\t2 archivos actualizados. No se "
                                               "pudo actualizar el launcher: la versión nueva ") +
                                    GetParam().causa + QStringLiteral(".\t100"));
    esperarLauncherComoAntes();
    esperarJuegoInstalado();
    const QByteArray iniciosPrimera = leerArchivo(marcaDeInicios());

    const qsizetype antes = nginx.accesos().size();
    const Salida segunda = actualizar();

    EXPECT_EQ(segunda.codigo, 0);
    EXPECT_EQ(segunda.ultima(),
              QStringLiteral("¡Listo para jugar!\tEl juego está actualizado. No se pudo actualizar "
                             "el launcher: la versión publicada no arrancó en este equipo.\t100"));
    EXPECT_FALSE(pidioElLauncherDesde(antes)) << nginx.accesos().join('\n').toStdString();
    EXPECT_EQ(leerArchivo(marcaDeInicios()), iniciosPrimera) << "the refused build ran again";
    esperarLauncherComoAntes();
}

QByteArray bytesAlAzar() {
    QByteArray datos(300'000, Qt::Uninitialized);
    quint32 x = 12345;
    for (char& byte : datos) {
        x = x * 1664525u + 1013904223u;
        byte = char(x >> 24);
    }
    datos[0] = 0x7f;
    datos[1] = 0;
    return datos;
}

INSTANTIATE_TEST_SUITE_P(
    Builds, BuildQueNoArranca,
    testing::Values(
        BuildRota{"BytesAlAzar", bytesAlAzar(),
                  QStringLiteral("no se puede ejecutar (no es un programa para este equipo)")},
        BuildRota{"TerminaEnSeguida", "#!/bin/sh\necho x >> 'INICIOS'\nexit 3\n",
                  QStringLiteral("terminó al arrancar (estado 3)")},
        BuildRota{"SeCuelga", "#!/bin/sh\necho x >> 'INICIOS'\nulimit -c 0\nkill -SEGV $$\n",
                  QStringLiteral("se cerró al arrancar (señal 11)")}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Root writes through folder modes; a read-only bind mount in a private mount namespace
// stops everyone.
TEST_F(RelevoLauncher, UnaCarpetaDelLauncherDeSoloLecturaNoFrenaElJuego) {
    const QString guion =
        QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                       "shift && exec \"$@\"");
    const QStringList envoltura = {QStringLiteral("-rm"),     QStringLiteral("sh"),
                                   QStringLiteral("-c"),      guion,
                                   QStringLiteral("velmora"), app.ruta()};
    if (ejecutar(QStringLiteral("unshare"), envoltura + QStringList{QStringLiteral("true")})
            .codigo != 0)
        GTEST_SKIP() << "no private read-only mount on this machine";
    publicar(original + "\nnueva versión\n");

    const Salida salida =
        ejecutar(QStringLiteral("unshare"),
                 envoltura + QStringList{launcher(), QStringLiteral("--actualizar")});

    EXPECT_EQ(salida.codigo, 0) << salida.lineas.join(u'\n').toStdString();
    EXPECT_EQ(salida.ultima(), QStringLiteral("¡Listo para jugar!\t2 archivos actualizados. No se "
                                              "pudo actualizar el launcher: ") +
                                   QStringLiteral("Sistema de ficheros de solo lectura.\t100"));
    esperarLauncherComoAntes();
    esperarJuegoInstalado();
    EXPECT_FALSE(QFile::exists(datos.ruta(QStringLiteral("VELMORA/launcher.rechazado"))));
}

// The old window stays until the new instance has said that it runs.
TEST_F(RelevoLauncher, LaVentanaSeCierraSoloTrasLaPruebaDeVida) {
    const QString adelante = app.ruta(QStringLiteral("adelante"));
    const QString arrancado = app.ruta(QStringLiteral("arrancado"));
    const QString respuesta = app.ruta(QStringLiteral("respuesta"));
    const QByteArray build = "#!/bin/bash\necho $$ > '" + QFile::encodeName(arrancado) +
                             "'\nwhile [ ! -e '" + QFile::encodeName(adelante) +
                             "' ]; do sleep 0.02; done\nprintf 'vivo\\n' >&$VELMORA_RELEVO\n"
                             "read -r palabra <&$VELMORA_RELEVO\necho \"$palabra $#\" > '" +
                             QFile::encodeName(respuesta) + "'\n";
    publicar(build);
    QProcess viejo;
    viejo.setProcessEnvironment(entorno);
    viejo.start(launcher(), {});
    ASSERT_TRUE(viejo.waitForStarted());

    esperarHasta([&] { return leerArchivo(arrancado).endsWith('\n'); },
                 std::chrono::milliseconds(tiempoMaximo));
    ASSERT_TRUE(leerArchivo(arrancado).endsWith('\n')) << "the new build was not started";
    EXPECT_FALSE(viejo.waitForFinished(300)) << "the window quit before any proof of life";

    QFile(adelante).open(QIODevice::WriteOnly);
    ASSERT_TRUE(viejo.waitForFinished(tiempoMaximo));
    EXPECT_EQ(viejo.exitCode(), 0);
    EXPECT_EQ(leerArchivo(launcher()), build);
    EXPECT_FALSE(app.existe(QStringLiteral(".anterior")));
    esperarHasta([&] { return leerArchivo(respuesta).endsWith('\n'); },
                 std::chrono::milliseconds(tiempoMaximo));
    EXPECT_EQ(leerArchivo(respuesta), "sigue 0\n");
}

/// The children of a process, as /proc lists them.
QList<pid_t> hijosDe(pid_t padre) {
    QList<pid_t> hijos;
    for (const QString& nombre : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numero = false;
        const pid_t pid = nombre.toInt(&numero);
        if (!numero)
            continue;
        // "pid (name) state ppid …": the name may hold blanks, the last ")" ends it.
        const QByteArray estado = leerArchivo(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> campos = estado.mid(estado.lastIndexOf(')') + 2).split(' ');
        if (campos.size() > 1 && campos[1].toInt() == padre)
            hijos.append(pid);
    }
    return hijos;
}

// The old launcher killed while the new one starts, before either could delete the kept
// executable: 35 MB stayed beside the launcher for good.
TEST_F(RelevoLauncher, UnViejoMatadoEnElRelevoNoDejaElAnterior) {
    const QByteArray build = original + "\nbuild siguiente\n";
    publicar(build);
    const int vigia = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(vigia, 0);
    ASSERT_GE(
        ::inotify_add_watch(vigia, QFile::encodeName(app.ruta()).constData(), IN_CREATE | IN_OPEN),
        0);
    QProcess viejo;
    viejo.setProcessEnvironment(entorno);
    viejo.setStandardOutputFile(app.ruta(QStringLiteral("salida")));
    viejo.start(launcher(), {QStringLiteral("--actualizar")});
    ASSERT_TRUE(viejo.waitForStarted());

    // The new instance opens the executable as it starts, after the old one kept the previous
    // one: that is the moment of the kill, long before the new one can say that it runs.
    bool guardado = false;
    pid_t nuevo = 0;
    QElapsedTimer espera;
    espera.start();
    while (!nuevo && espera.elapsed() < tiempoMaximo) {
        pollfd listo{vigia, POLLIN, 0};
        ::poll(&listo, 1, 1000);
        alignas(inotify_event) char bufer[4096];
        for (ssize_t n; !nuevo && (n = ::read(vigia, bufer, sizeof bufer)) > 0;) {
            for (char* p = bufer; p < bufer + n;) {
                const auto* evento = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + evento->len;
                const QByteArray nombre = evento->len ? QByteArray(evento->name) : QByteArray();
                if ((evento->mask & IN_CREATE) && nombre == ".anterior")
                    guardado = true;
                if (guardado && (evento->mask & IN_OPEN) && nombre == "VELMORA") {
                    const QList<pid_t> hijos = hijosDe(pid_t(viejo.processId()));
                    ::kill(pid_t(viejo.processId()), SIGKILL);
                    ASSERT_EQ(hijos.size(), 1);
                    nuevo = hijos.front();
                    break;
                }
            }
        }
    }
    ::close(vigia);
    ASSERT_NE(nuevo, 0) << "the new instance was not started";
    ASSERT_TRUE(viejo.waitForFinished(tiempoMaximo));
    EXPECT_EQ(viejo.exitStatus(), QProcess::CrashExit);

    // The new instance is no child of the test: it is awaited through a descriptor of its own.
    const int fin = int(::syscall(SYS_pidfd_open, nuevo, 0));
    ASSERT_GE(fin, 0);
    pollfd terminado{fin, POLLIN, 0};
    EXPECT_EQ(::poll(&terminado, 1, tiempoMaximo), 1) << "the new instance did not end";
    ::close(fin);
    const QList<QByteArray> lineas = leerArchivo(app.ruta(QStringLiteral("salida"))).split('\n');
    EXPECT_TRUE(lineas.contains(QByteArray("¡Listo para jugar!\t2 archivos actualizados.\t100")))
        << lineas.join('\n').toStdString();
    EXPECT_EQ(leerArchivo(launcher()), build);
    EXPECT_FALSE(app.existe(QStringLiteral(".anterior")));
    esperarJuegoInstalado();
}

} // namespace
