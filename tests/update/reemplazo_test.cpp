/*
 * Exercises reemplazarLauncher on real files in a temporary folder, while the start of the new
 * process is replaced by a function that only records the call. The fixture lays out an old
 * executable and a downloaded one, and counts the reemplazado signals. The tests then check the
 * file contents, its mode, the staging file .nuevo beside it, and that the signal arrives after
 * the start request and only through the event loop. Failures must leave the old executable
 * untouched, with nothing started or announced.
 */
#include "app/estado.h"
#include "support/carpeta_temporal.h"
#include "support/reloj_prueba.h"
#include "update/error.h"
#include "update/http.h"
#include "update/motor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

// The mask drops the file type, so a regular file's 0100755 becomes 0755. A failed stat gives -1,
// which no expected mode can equal.
int modo(const QString& archivo) {
    struct stat datos {};
    return ::stat(QFile::encodeName(archivo).constData(), &datos) == 0 ? int(datos.st_mode & 07777)
                                                                       : -1;
}

// Root ignores folder modes; /sys refuses new entries to everyone.
QString carpetaSoloLectura(const CarpetaTemporal& carpeta) {
    const QString candidata = carpeta.ruta(QStringLiteral("solo-lectura"));
    QDir().mkpath(candidata);
    QFile::setPermissions(candidata, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile prueba(candidata + QStringLiteral("/prueba"));
    // Trying to create a file is the real check, because the mode bits say nothing about a
    // privileged process. An empty result means that even /sys accepted the file, and the caller
    // has to stop there.
    if (!prueba.open(QIODevice::WriteOnly))
        return candidata;
    QFile probarSys(QStringLiteral("/sys/.velmora-prueba"));
    return probarSys.open(QIODevice::WriteOnly) ? QString() : QStringLiteral("/sys");
}

class Reemplazo : public testing::Test {
protected:
    void SetUp() override {
        motor.ejecutableLauncher = carpeta.escribir(QStringLiteral("app/VELMORA"), "viejo");
        nuevo = carpeta.escribir(QStringLiteral("soporte/launcher/VELMORA"), "nuevo launcher");
        // Stands in for the process start. It notes whether the signal had already been delivered
        // at this moment, which the final value of avisos could not show.
        motor.iniciarProceso = [this](const QString& programa, const QStringList& argumentos) {
            inicios.append({programa, argumentos});
            avisadoAntesDeIniciar = avisos > 0;
            return inicioResulta;
        };
    }

    QString descripcionDelFallo() {
        try {
            motor.reemplazarLauncher(nuevo);
        } catch (const std::exception& error) {
            return descripcion(error);
        }
        // Marks the test as failed without leaving the function, so the caller's own comparison
        // still runs.
        ADD_FAILURE() << "no failure";
        return {};
    }

    // The declaration order matters: motor is built from estado, reloj and http, and the
    // connection needs motor to exist.
    CarpetaTemporal carpeta;
    EstadoLauncher estado{{960, 560}, Config{}};
    RelojPrueba reloj;
    ServicioHttp http;
    MotorActualizacion motor{estado, reloj, http};
    int avisos = 0;
    // Without a context object the lambda is called directly on emission, so any delay in the
    // count comes from how motor emits.
    QMetaObject::Connection aviso =
        QObject::connect(&motor, &MotorActualizacion::reemplazado, [this] { ++avisos; });
    QString nuevo;
    QList<std::pair<QString, QStringList>> inicios;
    bool inicioResulta = true;
    bool avisadoAntesDeIniciar = false;
};

TEST_F(Reemplazo, PoneElNuevoEnSuLugarYAvisaTrasPedirLaNuevaInstancia) {
    for (const bool inicia : {true, false}) {
        SCOPED_TRACE(inicia ? "the new instance starts" : "the new instance fails to start");
        // Both passes share one fixture, so the executable replaced by the first pass and its
        // records are reset. A start that fails must still end with the new file in place and one
        // signal.
        carpeta.escribir(QStringLiteral("app/VELMORA"), "viejo");
        inicios.clear();
        avisos = 0;
        inicioResulta = inicia;

        motor.reemplazarLauncher(nuevo);

        const QString ejecutable = motor.ejecutableLauncher;
        EXPECT_EQ(carpeta.leer(QStringLiteral("app/VELMORA")), QByteArray("nuevo launcher"));
        EXPECT_EQ(modo(ejecutable), 0755);
        EXPECT_FALSE(carpeta.existe(QStringLiteral("app/.nuevo")));
        // The download is copied rather than moved, so it is still there afterwards.
        EXPECT_EQ(carpeta.leer(QStringLiteral("soporte/launcher/VELMORA")), "nuevo launcher");
        ASSERT_EQ(inicios.size(), 1);
        EXPECT_EQ(inicios[0].first, ejecutable);
        EXPECT_EQ(inicios[0].second, QCoreApplication::arguments().mid(1));
        EXPECT_FALSE(avisadoAntesDeIniciar);
        // Queued: the caller finishes its step before the process is asked to end.
        EXPECT_EQ(avisos, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(avisos, 1);
    }
}

TEST_F(Reemplazo, UnNuevoQueQuedoDeUnIntentoAnteriorSeBorraAntes) {
    const QString viejo =
        carpeta.escribir(QStringLiteral("app/.nuevo"), "resto de otro intento más largo");
    // A read-only leftover cannot simply be opened for writing by an ordinary user, and its text
    // is longer than the 14 new bytes, so a plain overwrite could also leave a tail.
    QFile::setPermissions(viejo, QFileDevice::ReadOwner);

    motor.reemplazarLauncher(nuevo);

    EXPECT_EQ(carpeta.leer(QStringLiteral("app/VELMORA")), QByteArray("nuevo launcher"));
    EXPECT_EQ(modo(motor.ejecutableLauncher), 0755);
    EXPECT_FALSE(carpeta.existe(QStringLiteral("app/.nuevo")));
}

TEST_F(Reemplazo, SinEjecutableNoHaceNada) {
    motor.ejecutableLauncher.clear();

    EXPECT_EQ(descripcionDelFallo(), QStringLiteral("no se encuentra el launcher"));
    EXPECT_TRUE(inicios.isEmpty());
}

TEST_F(Reemplazo, LosFallosDeLaPlataformaDejanElLauncherComoEstaba) {
    const QString soloLectura = carpetaSoloLectura(carpeta);
    const struct {
        const char* caso;
        std::function<void()> preparar;
        QString descripcion;
        // Whether .nuevo remains: only the last case gets as far as writing the copy, then fails
        // when putting it over a folder.
        bool dejaStaging;
    } casos[] = {
        {"the downloaded file is gone", [&] { QFile::remove(nuevo); },
         QStringLiteral("No hay ningún fichero o directorio con ese nombre"), false},
        {"the launcher's folder is read-only",
         [&] { motor.ejecutableLauncher = soloLectura + QStringLiteral("/VELMORA"); },
         QStringLiteral("Permiso denegado"), false},
        {"a folder stands where the executable is",
         [&] {
             motor.ejecutableLauncher = carpeta.ruta(QStringLiteral("app/carpeta"));
             // Writing a file inside creates the folder itself and keeps it from being empty.
             carpeta.escribir(QStringLiteral("app/carpeta/dentro"), "x");
         },
         QStringLiteral("Es un directorio"), true},
    };
    ASSERT_FALSE(soloLectura.isEmpty()) << "no folder this process cannot write to";
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // The previous case may have changed the path, removed the download or left a staging
        // file, so all three are restored before preparar spoils one thing.
        motor.ejecutableLauncher = carpeta.ruta(QStringLiteral("app/VELMORA"));
        nuevo = carpeta.escribir(QStringLiteral("soporte/launcher/VELMORA"), "nuevo launcher");
        QFile::remove(carpeta.ruta(QStringLiteral("app/.nuevo")));
        caso.preparar();

        EXPECT_EQ(descripcionDelFallo(), caso.descripcion);

        EXPECT_EQ(carpeta.leer(QStringLiteral("app/VELMORA")), QByteArray("viejo"));
        EXPECT_EQ(carpeta.existe(QStringLiteral("app/.nuevo")), caso.dejaStaging);
        EXPECT_TRUE(inicios.isEmpty());
        // Delivers anything queued; without this a signal still waiting would go unnoticed and the
        // zero would prove nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(avisos, 0);
    }
}

} // namespace
