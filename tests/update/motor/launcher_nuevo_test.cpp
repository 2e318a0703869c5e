// A new launcher on trial inside the update run: what happens to the executable, the game
// files and the record of refused builds when the new instance does or does not prove itself,
// and when the launcher cannot be replaced at all.

#include "support/entorno_motor.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"
#include "support/solo_lectura.h"
#include "update/relevo/rechazos.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

struct Archivo {
    QString ruta;
    QByteArray contenido;
};

QByteArray manifiesto(const QList<Archivo>& archivos) {
    QByteArray texto = "#version\t3.1\n";
    for (const Archivo& archivo : archivos)
        texto += sha256(archivo.contenido).toUtf8() + '\t' +
                 QByteArray::number(archivo.contenido.size()) + "\t\t" + archivo.ruta.toUtf8() +
                 '\n';
    return texto;
}

int modo(const QString& archivo) {
    struct stat datos {};
    return ::stat(QFile::encodeName(archivo).constData(), &datos) == 0 ? int(datos.st_mode & 07777)
                                                                       : -1;
}

/// A new instance whose trial ends as the test says; it notes when it is stopped.
struct RelevoGuionado : Relevo {
    RelevoGuionado(Veredicto veredicto, QStringList& eventos)
        : veredicto_(std::move(veredicto)), eventos_(eventos) {}
    QCoro::Task<Veredicto> esperarVida(Reloj&, Milisegundos) override { co_return veredicto_; }
    void detener() override { eventos_.append(QStringLiteral("detener")); }
    void ceder() override {}
    int esperarFin() override { return 0; }

    Veredicto veredicto_;
    QStringList& eventos_;
};

class LauncherNuevo : public testing::Test, public EntornoMotor {
protected:
    void SetUp() override {
        apuntarA(servidor.url());
        ponerLauncher("launcher actual");
        ::chmod(QFile::encodeName(motor.autoactualizacion().ejecutableLauncher).constData(), 0750);
        motor.autoactualizacion().iniciarRelevo = [this](const QString& programa,
                                                         const QStringList& argumentos) {
            programas.append(programa);
            eventos.append(QStringLiteral("iniciar"));
            EXPECT_EQ(app.leer(QStringLiteral("VELMORA")), enCursoDePrueba);
            EXPECT_EQ(argumentos, QCoreApplication::arguments().mid(1));
            return std::make_unique<RelevoGuionado>(veredicto, eventos);
        };
        // What the launcher holds for the new instance (its data folder's lock) is let go
        // before the start and taken back only once the previous executable is in place again.
        motor.autoactualizacion().cesiones.append(
            {[this] { eventos.append(QStringLiteral("soltar")); },
             [this] {
                 eventos.append(QStringLiteral("retomar"));
                 EXPECT_EQ(app.leer(QStringLiteral("VELMORA")), QByteArray("launcher actual"));
             }});
    }

    /// Answers the manifest and then each file in turn.
    void servir(const QList<Archivo>& lista, const QList<Archivo>& bajadas = {}) {
        servidor.responder(Guion::completo(200, manifiesto(lista)));
        for (const Archivo& archivo : bajadas)
            servidor.responder(Guion::completo(200, archivo.contenido));
    }
    /// The paths asked for since the last call.
    QList<QByteArray> pedidas() {
        QList<QByteArray> rutas;
        const QList<PeticionRecibida> todas = servidor.peticiones();
        for (qsizetype i = vistas_; i < todas.size(); ++i)
            rutas.append(todas[i].ruta);
        vistas_ = todas.size();
        return rutas;
    }
    void esperarComoAntes() {
        EXPECT_EQ(app.leer(QStringLiteral("VELMORA")), QByteArray("launcher actual"));
        EXPECT_EQ(modo(motor.autoactualizacion().ejecutableLauncher), 0750);
        EXPECT_FALSE(app.existe(QStringLiteral(".anterior")));
        EXPECT_FALSE(app.existe(QStringLiteral(".nuevo")));
    }

    ServidorGuion servidor;
    Veredicto veredicto{Veredicto::Tipo::vive, {}};
    QStringList eventos;
    QStringList programas;
    /// What the executable must hold when the new instance starts.
    QByteArray enCursoDePrueba = "launcher nuevo";
    qsizetype vistas_ = 0;

    const Archivo launcher{QStringLiteral("launcher/VELMORA"), "launcher nuevo"};
    const Archivo juego{QStringLiteral("pack/root.pck"), "datos del juego"};
};

struct Fracaso {
    const char* caso;
    Veredicto veredicto;
    /// Whether the build is refused until the manifest lists another.
    bool anotado;
};

class TrasUnFracaso : public LauncherNuevo, public testing::WithParamInterface<Fracaso> {};

TEST_P(TrasUnFracaso, ElAnteriorVuelveYElJuegoSeActualizaIgual) {
    veredicto = GetParam().veredicto;
    servir({launcher, juego}, {launcher, juego});

    actualizar();

    EXPECT_EQ(pedidas(),
              (QList<QByteArray>{"/manifest_mac.txt", "/launcher/VELMORA", "/pack/root.pck"}));
    EXPECT_EQ(programas, QStringList{motor.autoactualizacion().ejecutableLauncher});
    EXPECT_EQ(eventos, (QStringList{QStringLiteral("soltar"), QStringLiteral("iniciar"),
                                    QStringLiteral("detener"), QStringLiteral("retomar")}));
    esperarComoAntes();
    EXPECT_EQ(instalado(juego.ruta), juego.contenido);
    EXPECT_FALSE(estado.fallo);
    EXPECT_TRUE(estado.puedeJugar);
    EXPECT_EQ(estado.versionInstalada, QStringLiteral("3.1"));
    EXPECT_EQ(estado.estado, QStringLiteral("¡Listo para jugar!"));
    EXPECT_EQ(estado.detalle, QStringLiteral("1 archivos actualizados. No se pudo actualizar el "
                                             "launcher: la versión nueva ") +
                                  veredicto.causa + u'.');
    EXPECT_EQ(QFile::exists(archivoRechazos()), GetParam().anotado);

    // The next run: a refused build is neither fetched nor started; one that could not be
    // tried is started again from the copy already in the data folder.
    servir({launcher, juego});
    actualizar();

    EXPECT_EQ(pedidas(), QList<QByteArray>{"/manifest_mac.txt"});
    EXPECT_EQ(programas.size(), GetParam().anotado ? 1 : 2);
    esperarComoAntes();
    if (GetParam().anotado) {
        EXPECT_EQ(estado.detalle, QStringLiteral("El juego está actualizado. No se pudo actualizar "
                                                 "el launcher: la versión publicada no arrancó "
                                                 "en este equipo."));
    }

    // Another build is tried as usual, and the record of the refused one goes.
    const Archivo otro{launcher.ruta, "launcher más nuevo"};
    enCursoDePrueba = otro.contenido;
    veredicto = {Veredicto::Tipo::vive, {}};
    servir({otro, juego}, {otro});
    eventos.clear();
    actualizar();

    EXPECT_EQ(pedidas(), (QList<QByteArray>{"/manifest_mac.txt", "/launcher/VELMORA"}));
    EXPECT_EQ(app.leer(QStringLiteral("VELMORA")), otro.contenido);
    EXPECT_FALSE(QFile::exists(archivoRechazos()));
    EXPECT_EQ(eventos, (QStringList{QStringLiteral("soltar"), QStringLiteral("iniciar")}));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, TrasUnFracaso,
    testing::Values(
        Fracaso{"Termino",
                {Veredicto::Tipo::rechazada, QStringLiteral("terminó al arrancar (estado 3)")},
                true},
        Fracaso{
            "Calla", {Veredicto::Tipo::rechazada, QStringLiteral("no respondió en 30 s")}, true},
        Fracaso{"SinProbar",
                {Veredicto::Tipo::sinProbar, QStringLiteral("no se pudo arrancar (x)")},
                false}),
    [](const auto& info) { return std::string(info.param.caso); });

TEST_F(LauncherNuevo, UnLauncherQueNoSePuedeReemplazarNoFrenaElJuego) {
    const QString soloLectura = carpetaSoloLectura(app);
    ASSERT_FALSE(soloLectura.isEmpty()) << "no folder this process cannot write to";
    motor.autoactualizacion().ejecutableLauncher = soloLectura + QStringLiteral("/VELMORA");
    servir({launcher, juego}, {launcher, juego});

    actualizar();

    EXPECT_EQ(instalado(juego.ruta), juego.contenido);
    EXPECT_TRUE(programas.isEmpty());
    EXPECT_FALSE(estado.fallo);
    EXPECT_EQ(estado.detalle, QStringLiteral("1 archivos actualizados. No se pudo actualizar el "
                                             "launcher: Permiso denegado."));
    EXPECT_FALSE(QFile::exists(archivoRechazos()));

    // Tried again at the next run without fetching it again.
    servir({launcher, juego});
    actualizar();
    EXPECT_EQ(pedidas(), (QList<QByteArray>{"/manifest_mac.txt", "/launcher/VELMORA",
                                            "/pack/root.pck", "/manifest_mac.txt"}));
    EXPECT_EQ(estado.detalle, QStringLiteral("El juego está actualizado. No se pudo actualizar el "
                                             "launcher: Permiso denegado."));
}

// A real program that never answers: the thirty seconds pass on the test's clock.
TEST_F(LauncherNuevo, UnProgramaQueCallaSeDetieneYSeDevuelveElAnterior) {
    const QString marca = app.ruta(QStringLiteral("arrancado"));
    const Archivo mudo{launcher.ruta, "#!/bin/sh\necho $$ >> '" + QFile::encodeName(marca) +
                                          "'\nexec sleep 1000\n"};
    motor.autoactualizacion().iniciarRelevo = ::iniciarRelevo;
    servir({mudo, juego}, {mudo, juego});

    bool terminado = false;
    QCoro::connect(motor.actualizar(Reparar::no), qApp, [&terminado] { terminado = true; });
    QElapsedTimer espera;
    espera.start();
    const auto arrancado = [this] { return app.leer(QStringLiteral("arrancado")).endsWith('\n'); };
    while (!arrancado() && espera.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(arrancado());
    const pid_t pid = app.leer(QStringLiteral("arrancado")).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(estado.detalle, QStringLiteral("Arrancando la versión nueva…"));
    reloj.avanzar(30s);
    while (!terminado && espera.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(terminado);

    EXPECT_NE(::kill(pid, 0), 0) << "the silent program still runs";
    esperarComoAntes();
    EXPECT_EQ(instalado(juego.ruta), juego.contenido);
    EXPECT_EQ(estado.detalle, QStringLiteral("1 archivos actualizados. No se pudo actualizar el "
                                             "launcher: la versión nueva no respondió en 30 s."));

    servir({mudo, juego});
    actualizar();
    EXPECT_EQ(pedidas().back(), "/manifest_mac.txt");
    EXPECT_EQ(app.leer(QStringLiteral("arrancado")).count('\n'), 1) << "started again";
}

} // namespace
