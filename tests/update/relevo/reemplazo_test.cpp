/*
 * Runs the swap of the launcher's executable on real files in a temporary folder. The fixture
 * writes an old executable and a downloaded one; reemplazarLauncher puts the new one in place and
 * keeps the old as .anterior, passing through a staging name, .nuevo. After that either
 * restaurarLauncher brings the old file back or descartarAnterior deletes it. Content, permission
 * bits and inode numbers tell which file ended up where, and a failed swap must leave the old
 * launcher as it was.
 */
#include "base/error.h"
#include "base/plataforma.h"
#include "estado/estado.h"
#include "support/carpeta_temporal.h"
#include "support/reloj_prueba.h"
#include "support/solo_lectura.h"
#include "update/relevo/autoactualizacion.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

// The mask keeps the permission and special bits and drops the file type. A failed stat gives -1,
// which no masked mode can equal.
int modo(const QString& archivo) {
    struct stat datos {};
    return ::stat(QFile::encodeName(archivo).constData(), &datos) == 0 ? int(datos.st_mode & 07777)
                                                                       : -1;
}

class Reemplazo : public testing::Test {
protected:
    void SetUp() override {
        // The old file gets mode 0750, unlike the 0755 expected of a new one, so the mode alone
        // shows which of the two is in place.
        autoactualizacion.ejecutableLauncher =
            carpeta.escribir(QStringLiteral("app/VELMORA"), "viejo");
        ::chmod(QFile::encodeName(autoactualizacion.ejecutableLauncher).constData(), 0750);
        nuevo = carpeta.escribir(QStringLiteral("soporte/launcher/VELMORA"), "nuevo launcher");
    }

    // If nothing is thrown, this records a failure and returns an empty string, so the caller's
    // comparison with a message fails as well.
    QString descripcionDelFallo() {
        try {
            autoactualizacion.reemplazarLauncher(nuevo);
        } catch (const std::exception& error) {
            return descripcion(error);
        }
        ADD_FAILURE() << "no failure";
        return {};
    }

    CarpetaTemporal carpeta;
    EstadoLauncher estado{Config{}};
    RelojPrueba reloj;
    // Members are built in declaration order, so estado and reloj must stay above this one, which
    // receives both in its constructor.
    Autoactualizacion autoactualizacion{estado, reloj};
    QString nuevo;
};

// A rename keeps the inode number and a copy gets another, so equal numbers prove it is the same
// file. A failed stat gives 0.
ino_t nodo(const QString& archivo) {
    struct stat datos {};
    return ::stat(QFile::encodeName(archivo).constData(), &datos) == 0 ? datos.st_ino : 0;
}

TEST_F(Reemplazo, PoneElNuevoEnSuLugarYGuardaElAnteriorTalCual) {
    const QString ejecutable = autoactualizacion.ejecutableLauncher;
    const ino_t nodoViejo = nodo(ejecutable);
    // A leftover .anterior must not stop the swap or survive it: further down the same name has to
    // hold "viejo".
    carpeta.escribir(QStringLiteral("app/.anterior"), "resto de otro intento");

    autoactualizacion.reemplazarLauncher(nuevo);

    EXPECT_EQ(carpeta.leer(QStringLiteral("app/VELMORA")), QByteArray("nuevo launcher"));
    EXPECT_EQ(modo(ejecutable), 0755);
    EXPECT_FALSE(carpeta.existe(QStringLiteral("app/.nuevo")));
    // The download is still at its source afterwards, so the swap has to copy it and not move it.
    EXPECT_EQ(carpeta.leer(QStringLiteral("soporte/launcher/VELMORA")), "nuevo launcher");
    EXPECT_EQ(autoactualizacion.archivoAnterior(), carpeta.ruta(QStringLiteral("app/.anterior")));
    EXPECT_EQ(carpeta.leer(QStringLiteral("app/.anterior")), QByteArray("viejo"));
    EXPECT_EQ(modo(autoactualizacion.archivoAnterior()), 0750);

    // Back in one rename: the very file that ran before, not a copy of it.
    autoactualizacion.restaurarLauncher();

    EXPECT_EQ(carpeta.leer(QStringLiteral("app/VELMORA")), QByteArray("viejo"));
    EXPECT_EQ(modo(ejecutable), 0750);
    EXPECT_EQ(nodo(ejecutable), nodoViejo);
    EXPECT_FALSE(carpeta.existe(QStringLiteral("app/.anterior")));
}

TEST_F(Reemplazo, TrasProbarseElNuevoElAnteriorSeBorra) {
    autoactualizacion.reemplazarLauncher(nuevo);

    autoactualizacion.descartarAnterior();

    EXPECT_EQ(carpeta.leer(QStringLiteral("app/VELMORA")), QByteArray("nuevo launcher"));
    EXPECT_FALSE(carpeta.existe(QStringLiteral("app/.anterior")));
}

TEST_F(Reemplazo, UnNuevoQueQuedoDeUnIntentoAnteriorSeBorraAntes) {
    const QString viejo =
        carpeta.escribir(QStringLiteral("app/.nuevo"), "resto de otro intento más largo");
    // A read-only leftover cannot simply be opened for writing by an ordinary user, and it is
    // longer than "nuevo launcher", so writing over it without truncating would leave a tail.
    QFile::setPermissions(viejo, QFileDevice::ReadOwner);

    autoactualizacion.reemplazarLauncher(nuevo);

    EXPECT_EQ(carpeta.leer(QStringLiteral("app/VELMORA")), QByteArray("nuevo launcher"));
    EXPECT_EQ(modo(autoactualizacion.ejecutableLauncher), 0755);
    EXPECT_FALSE(carpeta.existe(QStringLiteral("app/.nuevo")));
}

TEST_F(Reemplazo, SinEjecutableNoHaceNada) {
    autoactualizacion.ejecutableLauncher.clear();

    EXPECT_EQ(descripcionDelFallo(), QStringLiteral("no se encuentra el launcher"));
}

TEST_F(Reemplazo, LosFallosDeLaPlataformaDejanElLauncherComoEstaba) {
    const QString soloLectura = carpetaSoloLectura(carpeta);
    // dejaStaging says whether .nuevo is still in app after the failure. Only the last case gets
    // far enough to write it, because there the obstacle is the executable's own name.
    const struct {
        const char* caso;
        std::function<void()> preparar;
        QString descripcion;
        bool dejaStaging;
    } casos[] = {
        {"the downloaded file is gone", [&] { QFile::remove(nuevo); },
         QStringLiteral("No hay ningún fichero o directorio con ese nombre"), false},
        {"the launcher's folder is read-only",
         [&] { autoactualizacion.ejecutableLauncher = soloLectura + QStringLiteral("/VELMORA"); },
         QStringLiteral("Permiso denegado"), false},
        {"a folder stands where the executable is",
         [&] {
             // This path is also directly inside app, so the staging file is looked for under the
             // same app/.nuevo as in the other cases.
             autoactualizacion.ejecutableLauncher = carpeta.ruta(QStringLiteral("app/carpeta"));
             carpeta.escribir(QStringLiteral("app/carpeta/dentro"), "x");
         },
         QStringLiteral("Operación no permitida"), true},
    };
    // The cases only capture soloLectura by reference and none has run yet, so checking it here is
    // early enough.
    ASSERT_FALSE(soloLectura.isEmpty()) << "no folder this process cannot write to";
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Each case spoils something: one deletes the download, one points the launcher elsewhere,
        // one leaves .nuevo behind. All three are put back before the next case prepares its own
        // failure.
        autoactualizacion.ejecutableLauncher = carpeta.ruta(QStringLiteral("app/VELMORA"));
        nuevo = carpeta.escribir(QStringLiteral("soporte/launcher/VELMORA"), "nuevo launcher");
        QFile::remove(carpeta.ruta(QStringLiteral("app/.nuevo")));
        caso.preparar();

        EXPECT_EQ(descripcionDelFallo(), caso.descripcion);

        EXPECT_EQ(carpeta.leer(QStringLiteral("app/VELMORA")), QByteArray("viejo"));
        EXPECT_EQ(modo(carpeta.ruta(QStringLiteral("app/VELMORA"))), 0750);
        EXPECT_EQ(carpeta.existe(QStringLiteral("app/.nuevo")), caso.dejaStaging);
        EXPECT_FALSE(carpeta.existe(QStringLiteral("app/.anterior")));
    }
}

} // namespace
