#include "base/hex.h"
#include "settings/juego_abierto.h"
#include "support/entorno_motor.h"
#include "support/juego_en_marcha.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// One value serves three purposes: the line in the manifest, the body the server sends and the
// content expected on disk, so the three cannot drift apart.
struct Archivo {
    QString ruta;
    QByteArray contenido;
    // Marks an entry that is fetched when the file is missing and otherwise left as the player has
    // it, whatever its content.
    bool soloSiFalta = false;
};

// Writes a version line and then hash, size, flag and path for each file, separated by tabs. The
// 14 bytes of a.bin give "<hash>", "14", an empty flag and "a.bin"; the empty flag still keeps its
// tab, or the path would land in the wrong field.
QByteArray manifiesto(const QList<Archivo>& archivos, const QByteArray& version = "2.0") {
    QByteArray texto = "#version\t" + version + "\n";
    for (const Archivo& archivo : archivos) {
        texto += sha256(archivo.contenido).toUtf8() + '\t' +
                 QByteArray::number(archivo.contenido.size()) + '\t' +
                 (archivo.soloSiFalta ? "s" : "") + '\t' + archivo.ruta.toUtf8() + '\n';
    }
    return texto;
}

/// A new launcher instance that proves itself at once.
struct RelevoQueVive : Relevo {
    // Answers without touching the clock, so a restart adds no waits to those a test compares.
    QCoro::Task<Veredicto> esperarVida(Reloj&, Milisegundos) override {
        co_return Veredicto{Veredicto::Tipo::vive, {}};
    }
    // An instance that has proved itself alive must be left running, so a call here is a failure
    // in itself.
    void detener() override { ADD_FAILURE() << "a living instance stopped"; }
    void ceder() override {}
    int esperarFin() override { return 0; }
};

/// What the view would show at each redraw request.
struct Cuadro {
    QString estado;
    QString detalle;
    qint64 porcentaje;
    // True when the change was limited to the update line, false when the whole view has to be
    // redrawn.
    bool soloBanda;

    // Compares the four fields, which lets a test check a complete sequence of redraws in one
    // step.
    bool operator==(const Cuadro&) const = default;
    // Lets GoogleTest print a readable line for each frame when two sequences differ.
    friend std::ostream& operator<<(std::ostream& os, const Cuadro& c) {
        return os << (c.soloBanda ? "band " : "full ") << c.estado.toStdString() << " | "
                  << c.detalle.toStdString() << " | " << c.porcentaje;
    }
};

class Actualizacion : public testing::Test, public EntornoMotor {
public:
    void SetUp() override {
        apuntarA(servidor.url());
        // Copies the values at the moment of each notification; the state goes on changing, so
        // reading it after the run would show the last frame alone.
        QObject::connect(&estado, &EstadoLauncher::cambiado, [this](Cambio cambio) {
            cuadros.push_back({estado.estado, estado.detalle, estado.porcentaje,
                               cambio == Cambio::lineaActualizacion});
        });
        // The launcher entries in the tests are compared with these bytes: "launcher actual" means
        // up to date and anything else means a new version.
        ponerLauncher("launcher actual");
        // Takes the place of starting a real process. It notes how often and with which program it
        // was called, and hands back an instance that reports itself alive.
        motor.autoactualizacion().iniciarRelevo = [this](const QString& programa,
                                                         const QStringList&) {
            ++inicios;
            programaIniciado = programa;
            // Read at the very moment of the start, which proves that the new executable was in
            // place before it was launched and not just by the end of the run.
            ejecutableAlIniciar = app.leer(QStringLiteral("VELMORA"));
            return std::make_unique<RelevoQueVive>();
        };
    }

    // This overload hides the one in the base class, hence the qualified call.
    void instalar(const Archivo& archivo) {
        EntornoMotor::instalar(archivo.ruta, archivo.contenido);
    }
    /// Answers the manifest and then each file in turn.
    void servir(const QList<Archivo>& lista, const QList<Archivo>& bajadas = {}) {
        // The queue follows the order of the requests, so bajadas lists what should be downloaded,
        // in that order. It is often shorter than lista, because files already up to date are not
        // requested.
        servidor.responder(Guion::completo(200, manifiesto(lista)));
        for (const Archivo& archivo : bajadas)
            servidor.responder(Guion::completo(200, archivo.contenido));
    }

    ServidorGuion servidor;
    std::vector<Cuadro> cuadros;
    int inicios = 0;
    QString programaIniciado;
    QByteArray ejecutableAlIniciar;

    const Archivo a{QStringLiteral("a.bin"), "contenido de a"};
    // Large enough to differ clearly from the other two in size, while its repeated letter keeps
    // the hash easy to reproduce.
    const Archivo b{QStringLiteral("pack/b.pck"), QByteArray(300'000, 'b')};
    // Also the path under which JuegoEnMarcha runs its process, so the tests with an open game
    // refer to this file even when the manifest does not list it.
    const Archivo c{QStringLiteral("VELMORA.app/Contents/MacOS/VELMORA"), "juego"};
};

TEST_F(Actualizacion, TodoAlDiaRecorreCadaEntradaYTermina) {
    for (const Archivo& archivo : {a, b, c})
        instalar(archivo);
    servir({a, b, c});

    actualizar();

    const QString listo = QStringLiteral("¡Listo para jugar!");
    const QString alDia = QStringLiteral("El juego está actualizado.");
    const QString buscando = QStringLiteral("Buscando actualizaciones…");
    const QString comprobando = QStringLiteral("Comprobando archivos…");
    // The percentage counts entries checked and rounds down: 1 of 3 is 33, 2 of 3 is 66. The final
    // state is shown twice, first as a line and then as a full redraw, since the rest of the view
    // changes once the run is over.
    EXPECT_EQ(cuadros, (std::vector<Cuadro>{
                           {buscando, QString(), 0, false},
                           {buscando, QString(), 0, true},
                           {comprobando, QStringLiteral("1/3  a.bin"), 33, true},
                           {comprobando, QStringLiteral("2/3  pack/b.pck"), 66, true},
                           {comprobando, QStringLiteral("3/3  ") + c.ruta, 100, true},
                           {listo, alDia, 100, true},
                           {listo, alDia, 100, false},
                       }));
    EXPECT_FALSE(estado.ocupado);
    EXPECT_FALSE(estado.fallo);
    EXPECT_TRUE(estado.puedeJugar);
    EXPECT_EQ(estado.versionInstalada, QStringLiteral("2.0"));
    // With the three files up to date, the manifest is the single thing asked of the server.
    EXPECT_EQ(servidor.rutas(), QList<QByteArray>{"/manifest_mac.txt"});
    // The hashes just taken are on disk for the next start.
    estado.cache.clear();
    // Memory was emptied just before, so a hash found after this can only have come from the file.
    motor.integridad().cargarCache();
    EXPECT_EQ(estado.cache.value(b.ruta).hash, sha256(b.contenido));
}

TEST_F(Actualizacion, PrimeraInstalacionLoBajaTodoEnOrden) {
    servir({a, b, c}, {a, b, c});

    actualizar();

    // Downloads follow the order of the manifest, one after another.
    EXPECT_EQ(servidor.rutas(), (QList<QByteArray>{"/manifest_mac.txt", "/a.bin", "/pack/b.pck",
                                                   "/VELMORA.app/Contents/MacOS/VELMORA"}));
    for (const Archivo& archivo : {a, b, c})
        EXPECT_EQ(instalado(archivo.ruta), archivo.contenido) << archivo.ruta.toStdString();
    EXPECT_EQ(estado.estado, QStringLiteral("¡Listo para jugar!"));
    EXPECT_EQ(estado.detalle, QStringLiteral("3 archivos actualizados."));
    EXPECT_EQ(estado.porcentaje, 100);
    // Looks for one such frame instead of the exact list, so the test does not depend on how many
    // progress updates the downloads produce.
    EXPECT_TRUE(std::any_of(cuadros.begin(), cuadros.end(), [](const Cuadro& cuadro) {
        return cuadro.estado == QStringLiteral("Descargando actualización…") && cuadro.soloBanda;
    }));
    estado.cache.clear();
    motor.integridad().cargarCache();
    for (const Archivo& archivo : {a, b, c})
        EXPECT_EQ(estado.cache.value(archivo.ruta).hash, sha256(archivo.contenido));
}

TEST_F(Actualizacion, SoloSiFaltaSeBajaSoloCuandoFalta) {
    const Archivo ajustes{QStringLiteral("config/torvak.cfg"), "WIDTH=1280\n", true};
    // Differs from the published file in size and content, so any comparison would call it
    // outdated; it must survive even a repair.
    instalar({ajustes.ruta, "WIDTH=800\nmío\n"});
    servir({ajustes, a}, {a});

    actualizar(Reparar::si);

    EXPECT_EQ(instalado(ajustes.ruta), QByteArray("WIDTH=800\nmío\n"));
    // The file belongs to the player once it exists, so no hash of it is kept.
    EXPECT_FALSE(estado.cache.contains(ajustes.ruta));
    EXPECT_EQ(servidor.rutas(), (QList<QByteArray>{"/manifest_mac.txt", "/a.bin"}));

    // With the file gone the same entry is downloaded, while a.bin, current since the first run,
    // is not requested again.
    QFile::remove(soporte.ruta(ajustes.ruta));
    servir({ajustes, a}, {ajustes});
    actualizar();
    EXPECT_EQ(instalado(ajustes.ruta), ajustes.contenido);
}

TEST_F(Actualizacion, ReparandoSeIgnoraLaCacheQueSeCreeAlDia) {
    // Differs from the original in the case of one letter, so both have 14 bytes and size cannot
    // tell them apart.
    const Archivo cambiado{a.ruta, "contenido de A"};
    instalar(a);
    servir({a});
    actualizar();
    // Same size, same modification time, other bytes: only the content shows it.
    const QString archivo = soporte.ruta(a.ruta);
    // Taken before the rewrite and put back after it, which leaves the cached entry looking valid
    // for the new bytes.
    const QDateTime tiempo = QFileInfo(archivo).lastModified();
    instalar(cambiado);
    QFile tocado(archivo);
    // Setting a file time needs the file to be open.
    ASSERT_TRUE(tocado.open(QIODevice::ReadWrite));
    ASSERT_TRUE(tocado.setFileTime(tiempo, QFileDevice::FileModificationTime));
    tocado.close();

    servir({a});
    // A normal run relies on size and modification time, so it accepts the altered bytes without
    // hashing them. That is the price of a quick check.
    actualizar(Reparar::no);
    EXPECT_EQ(estado.detalle, QStringLiteral("El juego está actualizado."));
    EXPECT_EQ(instalado(a.ruta), cambiado.contenido);

    // The repair hashes the content, finds the difference and downloads the file, which is why
    // this run has a second answer queued and the previous one did not.
    servir({a}, {a});
    actualizar(Reparar::si);
    EXPECT_EQ(estado.detalle, QStringLiteral("1 archivos actualizados."));
    EXPECT_EQ(instalado(a.ruta), a.contenido);
}

TEST_F(Actualizacion, UnArchivoQueCambiaMientrasEsperaSuTurnoSeJuzgaComoEsAhora) {
    for (const Archivo& archivo : {a, b, c})
        instalar(archivo);
    // Only b is queued for download, as the one file that no longer matches when it is judged.
    servir({a, b, c}, {b});
    // b's hash starts while a is hashed; b changes after that, just as its turn comes.
    const QString turnoDeB = QStringLiteral("2/3  ") + b.ruta;
    // The second condition limits the change to once: after it the content no longer equals the
    // original, so further notifications with the same detail leave the file alone.
    QObject::connect(&estado, &EstadoLauncher::cambiado, [this, turnoDeB] {
        if (estado.detalle == turnoDeB && instalado(b.ruta) == b.contenido)
            instalar({b.ruta, "otro contenido"});
    });

    actualizar(Reparar::si);

    // The hash begun early was taken from good content. Asking for b anyway shows that such a
    // result is dropped when the file has changed since.
    EXPECT_EQ(servidor.rutas(), (QList<QByteArray>{"/manifest_mac.txt", "/pack/b.pck"}));
    EXPECT_EQ(instalado(b.ruta), b.contenido);
    EXPECT_EQ(estado.detalle, QStringLiteral("1 archivos actualizados."));
}

TEST_F(Actualizacion, UnaComprobacionSinCambiosNoReescribeLaCache) {
    for (const Archivo& archivo : {a, b, c})
        instalar(archivo);
    servir({a, b, c});
    // First run, which creates the cache file that is marked next.
    actualizar();
    // A line the reader drops: it stays only while nobody rewrites the file.
    const QString cache = QStringLiteral("VELMORA/launcher.cache");
    const QByteArray marcada = soporte.base().leer(cache) + "\nlínea que nadie escribe";
    soporte.base().escribir(cache, marcada);

    servir({a, b, c});
    actualizar();
    // Byte for byte the same, marker included: with no new hashes there is nothing to save.
    EXPECT_EQ(soporte.base().leer(cache), marcada);

    // The new text has another length, so the cached hash no longer applies; the download brings a
    // new one, and saving it rewrites the file without the marker.
    instalar({a.ruta, "contenido de a, cambiado"});
    servir({a, b, c}, {a});
    actualizar();
    EXPECT_EQ(estado.detalle, QStringLiteral("1 archivos actualizados."));
    EXPECT_FALSE(soporte.base().leer(cache).contains("nadie"));
}

TEST_F(Actualizacion, ElLauncherVaPrimeroYSolo) {
    const Archivo launcher{QStringLiteral("launcher/VELMORA"), "launcher nuevo"};
    int reemplazos = 0;
    QObject::connect(&motor, &MotorActualizacion::reemplazado, [&reemplazos] { ++reemplazos; });
    // The launcher is listed after a.bin and yet is the single download queued: it is taken out of
    // turn and the rest of the manifest waits for the new instance.
    servir({a, launcher}, {launcher});

    actualizar();

    EXPECT_EQ(servidor.rutas(), (QList<QByteArray>{"/manifest_mac.txt", "/launcher/VELMORA"}));
    // The new bytes end up in two places, the running executable and the data folder.
    EXPECT_EQ(app.leer(QStringLiteral("VELMORA")), launcher.contenido);
    EXPECT_EQ(instalado(launcher.ruta), launcher.contenido);
    EXPECT_FALSE(QFile::exists(soporte.ruta(a.ruta)));
    EXPECT_EQ(inicios, 1);
    EXPECT_EQ(programaIniciado, motor.autoactualizacion().ejecutableLauncher);
    EXPECT_EQ(ejecutableAlIniciar, launcher.contenido);
    // No copy of the previous executable stays behind after the new instance has shown that it
    // lives.
    EXPECT_FALSE(app.existe(QStringLiteral(".anterior")));
    EXPECT_EQ(estado.estado, QStringLiteral("Actualizando el launcher…"));
    EXPECT_FALSE(estado.ocupado);
    EXPECT_FALSE(estado.fallo);
    // The game was not updated in this run, so it cannot be started yet and the installed version
    // stays as it was; the new launcher will do that part.
    EXPECT_FALSE(estado.puedeJugar);
    EXPECT_EQ(estado.versionInstalada, QStringLiteral("sin-actualizar"));
    EXPECT_EQ(cuadros.back().soloBanda, false);
    // The signal is not delivered within the run. It arrives with the next turn of the event loop,
    // so whoever handles it finds the engine already at rest.
    EXPECT_EQ(reemplazos, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(reemplazos, 1);
    // The started instance is kept for the caller to collect.
    EXPECT_NE(motor.autoactualizacion().tomarRelevo(), nullptr);
}

TEST_F(Actualizacion, UnLauncherIgualAlPublicadoNoSeToca) {
    // The same bytes that SetUp gives to the running executable, so there is nothing to replace,
    // even in a repair.
    const Archivo launcher{QStringLiteral("launcher/VELMORA"), "launcher actual"};
    instalar(a);
    servir({a, launcher});

    actualizar(Reparar::si);

    EXPECT_EQ(estado.detalle, QStringLiteral("El juego está actualizado."));
    EXPECT_EQ(inicios, 0);
    // Checked as the running executable, not as a file in the data folder.
    EXPECT_FALSE(QFile::exists(soporte.ruta(launcher.ruta)));
}

TEST_F(Actualizacion, SinEjecutableConocidoElLauncherSeBajaYElJuegoSigue) {
    const Archivo launcher{QStringLiteral("launcher/VELMORA"), "launcher nuevo"};
    // Without a known executable there is nothing to swap, but that must not stop the game from
    // being updated.
    motor.autoactualizacion().ejecutableLauncher.clear();
    servir({launcher, a}, {launcher, a});

    actualizar();

    EXPECT_EQ(instalado(launcher.ruta), launcher.contenido);
    EXPECT_EQ(instalado(a.ruta), a.contenido);
    EXPECT_FALSE(estado.fallo);
    EXPECT_EQ(estado.estado, QStringLiteral("¡Listo para jugar!"));
    // The launcher's file is downloaded and stored, yet the count covers a.bin alone, and the
    // problem is added to the text without turning the run into a failure.
    EXPECT_EQ(estado.detalle, QStringLiteral("1 archivos actualizados. No se pudo actualizar el "
                                             "launcher: no se encuentra el launcher."));
    EXPECT_EQ(inicios, 0);
}

TEST_F(Actualizacion, ElSegundoDeTresFallaYElTerceroNoSePide) {
    for (const Archivo& archivo : {a, b, c})
        QFile::remove(soporte.ruta(archivo.ruta));
    servir({a, b, c}, {a});
    // After the manifest and a.bin every request gets a 404, however many attempts are made for b.
    servidor.responderSiempre(Guion::completo(404));

    actualizar();

    EXPECT_EQ(instalado(a.ruta), a.contenido);
    EXPECT_FALSE(QFile::exists(soporte.ruta(c.ruta)));
    // Looks at each request instead of the total, so the test does not depend on how often b is
    // tried.
    for (const PeticionRecibida& peticion : servidor.peticiones())
        EXPECT_NE(peticion.ruta, "/VELMORA.app/Contents/MacOS/VELMORA");
    EXPECT_TRUE(estado.fallo);
    // Compares the beginning alone; the reason in brackets is left open.
    EXPECT_TRUE(estado.detalle.startsWith(QStringLiteral("No se pudo descargar pack/b.pck (")))
        << estado.detalle.toStdString();
    // The hash learnt from the first download stays in memory until a run succeeds.
    EXPECT_TRUE(estado.cache.contains(a.ruta));
    // Emptying memory and loading again shows what the disk holds: the failed run did not save the
    // hash of a.
    estado.cache.clear();
    motor.integridad().cargarCache();
    EXPECT_FALSE(estado.cache.contains(a.ruta));
}

// The game client starts and ends as a real process: its moments come in real time.
constexpr std::chrono::seconds plazoJuego{20};

TEST_F(Actualizacion, ConElJuegoAbiertoNoReemplazaNadaYSigueSolaCuandoSeCierra) {
    instalar({a.ruta, "a de antes"});
    // A real process running from the game's path in the data folder, which is what the engine has
    // to detect. The manifest leaves that file out, so it plays no part in the downloads.
    JuegoEnMarcha juego(soporte.ruta(c.ruta));
    ASSERT_TRUE(juego.enMarcha()) << juego.problema().toStdString();
    servir({a}, {a});

    bool terminada = false;
    // The run is started and left pending, because it cannot finish until the test closes the
    // game; the flag is set when it does.
    QCoro::connect(motor.actualizar(Reparar::no), &motor, [&terminada] { terminada = true; });
    ASSERT_TRUE(esperarHasta([this] { return estado.estado == estadoJuegoAbierto; }, plazoJuego));
    EXPECT_EQ(estado.detalle, detalleJuegoAbierto);
    EXPECT_TRUE(estado.ocupado);
    // It keeps looking, through the test clock, and touches nothing meanwhile.
    ASSERT_TRUE(esperarHasta([this] { return reloj.esperas().size() >= 3; }, plazoJuego));
    EXPECT_FALSE(terminada);
    EXPECT_EQ(instalado(a.ruta), "a de antes");
    // The wait comes before any download, so the manifest is still the only request.
    EXPECT_EQ(servidor.rutas(), QList<QByteArray>{"/manifest_mac.txt"});

    juego.cerrar();
    ASSERT_TRUE(esperarHasta([&terminada] { return terminada; }, plazoJuego));

    EXPECT_EQ(estado.estado, QStringLiteral("¡Listo para jugar!"));
    EXPECT_EQ(estado.detalle, QStringLiteral("1 archivos actualizados."));
    EXPECT_EQ(instalado(a.ruta), a.contenido);
    // Having waited does not count as having stopped: the flag is for runs that end because of the
    // game.
    EXPECT_FALSE(motor.paradoPorJuego());
    // It goes on within 2 s of the game's end: no look is further apart than that.
    for (const Milisegundos espera : reloj.esperas())
        EXPECT_LE(espera, Milisegundos(2000));
}

TEST_F(Actualizacion, UnaVueltaQueNoDebeEsperarSeParaAnteElJuegoAbierto) {
    // In this mode the run gives up at once instead of waiting for the game to close.
    motor.anteJuegoAbierto = AnteJuegoAbierto::parar;
    instalar({a.ruta, "a de antes"});
    JuegoEnMarcha juego(soporte.ruta(c.ruta));
    ASSERT_TRUE(juego.enMarcha()) << juego.problema().toStdString();
    servir({a});

    actualizar();

    // Stopping for the game is an outcome of its own, neither success nor failure: the engine is
    // idle, nothing was replaced and the view explains why.
    EXPECT_TRUE(motor.paradoPorJuego());
    EXPECT_FALSE(estado.fallo);
    EXPECT_FALSE(estado.ocupado);
    EXPECT_EQ(estado.estado, estadoJuegoAbierto);
    EXPECT_EQ(estado.detalle, detalleJuegoAbierto);
    EXPECT_EQ(instalado(a.ruta), "a de antes");
    EXPECT_EQ(servidor.rutas(), QList<QByteArray>{"/manifest_mac.txt"});
    EXPECT_TRUE(reloj.esperas().empty());

    // The next run, once the game has ended, updates.
    juego.cerrar();
    // The stopped run used up its manifest, so the next one needs a fresh one along with the
    // download.
    servir({a}, {a});
    actualizar();
    // The flag describes the latest run and is cleared by one that gets through.
    EXPECT_FALSE(motor.paradoPorJuego());
    EXPECT_EQ(estado.estado, QStringLiteral("¡Listo para jugar!"));
    EXPECT_EQ(instalado(a.ruta), a.contenido);
}

TEST_F(Actualizacion, ConElJuegoAbiertoYNadaQueReemplazarTerminaLista) {
    motor.anteJuegoAbierto = AnteJuegoAbierto::parar;
    // Already up to date, so nothing would be replaced and the open game is no obstacle, even in
    // the mode that stops.
    instalar(a);
    JuegoEnMarcha juego(soporte.ruta(c.ruta));
    ASSERT_TRUE(juego.enMarcha()) << juego.problema().toStdString();
    servir({a});

    actualizar();

    EXPECT_FALSE(motor.paradoPorJuego());
    EXPECT_EQ(estado.estado, QStringLiteral("¡Listo para jugar!"));
    EXPECT_EQ(estado.detalle, QStringLiteral("El juego está actualizado."));
}

struct CausaDeFallo {
    // Becomes part of the test's name, so it is limited to letters and digits as GoogleTest
    // requires.
    const char* nombre;
    std::function<void(Actualizacion&)> preparar;
    QString detalle;
    // False when the run must fail before it sends any request.
    bool pideAlServidor;
};

// Each cause is combined with the game present and absent, which makes eight tests out of four
// causes.
class EstadoFallido : public Actualizacion,
                      public testing::WithParamInterface<std::tuple<CausaDeFallo, bool>> {};

TEST_P(EstadoFallido, MuestraLaCausaYDejaJugarSiElJuegoEsta) {
    const auto& [causa, conJuego] = GetParam();
    // Creating a folder at that path is enough for the engine to find the game there; nothing is
    // run.
    if (conJuego)
        QDir().mkpath(motor.ejecutableJuego());
    // A leftover percentage, so that the 0 expected at the end has to be set by the run.
    estado.porcentaje = 42;
    // Starts with the opposite of the expected value, so a run that forgot to update it would fail
    // the test.
    estado.puedeJugar = !conJuego;
    causa.preparar(*this);

    actualizar();

    EXPECT_TRUE(estado.fallo);
    EXPECT_FALSE(estado.ocupado);
    EXPECT_EQ(estado.puedeJugar, conJuego);
    EXPECT_EQ(estado.estado, QStringLiteral("No se pudo actualizar"));
    EXPECT_EQ(estado.detalle, causa.detalle);
    EXPECT_EQ(estado.porcentaje, 0);
    EXPECT_EQ(servidor.peticiones().isEmpty(), !causa.pideAlServidor);
    // A failure changes more than the update line, so the last redraw has to be a full one.
    EXPECT_FALSE(cuadros.back().soloBanda);
    EXPECT_EQ(estado.versionInstalada, QStringLiteral("sin-actualizar"));
}

INSTANTIATE_TEST_SUITE_P(
    Causas, EstadoFallido,
    testing::Combine(
        testing::Values(
            CausaDeFallo{"UrlConBlancos",
                         [](Actualizacion& t) {
                             t.estado.config.baseUrl =
                                 QStringLiteral("http://127.0.0.1/con blancos/");
                         },
                         QStringLiteral("URL no válida"), false},
            CausaDeFallo{"ManifiestoVacio",
                         [](Actualizacion& t) {
                             // A version and a comment but no entry: valid to read, and still
                             // refused, since an empty list would otherwise pass as a game that is
                             // up to date.
                             t.servidor.responder(Guion::completo(200, "#version\t3\n# nada\n"));
                         },
                         QStringLiteral("El manifiesto del servidor está vacío."), true},
            CausaDeFallo{"ManifiestoQueSaleDelSoporte",
                         [](Actualizacion& t) {
                             // The path climbs out of the data folder, so the manifest is rejected
                             // as a whole and the message names the entry.
                             t.servidor.responder(Guion::completo(200, "h\t1\t\t../fuera\n"));
                         },
                         QStringLiteral("Manifiesto no válido: ../fuera"), true},
            CausaDeFallo{
                "ManifiestoInalcanzable",
                [](Actualizacion& t) { t.servidor.responderSiempre(Guion::completo(404)); },
                QStringLiteral("el servidor respondió 404"), true}),
        testing::Bool()),
    [](const testing::TestParamInfo<EstadoFallido::ParamType>& info) {
        // Joins cause and variant, as in "UrlConBlancosConJuego", which keeps the eight names
        // distinct.
        return std::string(std::get<0>(info.param).nombre) +
               (std::get<1>(info.param) ? "ConJuego" : "SinJuego");
    });

TEST_F(Actualizacion, UnNulEnUnaRutaYaNoSobrescribeElArchivoDeAntesDelNul) {
    // "a.bin\0x" was opened as "a.bin": the download replaced an installed file, and the
    // failure text ended at the NUL.
    instalar(a);
    // The length is given because the text holds a NUL, where the constructor would otherwise
    // stop: 5 bytes of "a.bin", the NUL and "x" make 7.
    const QByteArray ruta("a.bin\0x", 7);
    // Hash and size agree with the second answer, so the path is the one thing that can make this
    // entry fail.
    servidor.responder(Guion::completo(200, sha256("otro").toUtf8() + "\t4\t\t" + ruta + "\n"));
    servidor.responder(Guion::completo(200, "otro"));

    actualizar();

    EXPECT_TRUE(estado.fallo);
    EXPECT_EQ(estado.detalle, QStringLiteral("Manifiesto no válido: ") + QString::fromUtf8(ruta));
    EXPECT_EQ(instalado(a.ruta), a.contenido);
    // The second answer stays unused: the manifest is refused before any file is requested.
    EXPECT_EQ(servidor.peticiones().size(), 1);
}

TEST_F(Actualizacion, UnaCarpetaDeDatosQueNoSePuedeCrearDaLaDescripcionDelSistema) {
    // Takes the place of the data folder with a file, so the folder cannot be created.
    soporte.base().escribir(QStringLiteral("VELMORA"), "un archivo donde iría la carpeta");
    estado.porcentaje = 42;

    actualizar();

    EXPECT_TRUE(estado.fallo);
    EXPECT_EQ(estado.estado, QStringLiteral("No se pudo actualizar"));
    EXPECT_EQ(estado.detalle, QStringLiteral("No es un directorio"));
    // This failure comes before the run resets its progress, so the old value stays, unlike the
    // failures above that end at 0.
    EXPECT_EQ(estado.porcentaje, 42);
    EXPECT_TRUE(servidor.peticiones().isEmpty());
}

TEST_F(Actualizacion, UnaRutaCuyaCarpetaEsUnArchivoFallaAlBajar) {
    const Archivo dentro{QStringLiteral("datos/x.bin"), "x"};
    // The entry needs "datos" as a folder and finds a file there.
    instalar({QStringLiteral("datos"), "un archivo"});
    servir({dentro});

    actualizar();

    EXPECT_TRUE(estado.fallo);
    EXPECT_FALSE(estado.detalle.isEmpty());
    // Checking the single entry had already reached 100, and the failure that follows comes with
    // the download.
    EXPECT_EQ(estado.porcentaje, 100);
    // The folder is prepared before the request, so the file itself is not asked for.
    EXPECT_EQ(servidor.rutas(), QList<QByteArray>{"/manifest_mac.txt"});
}

// On a first install every folder is new, and a file there is fetched without looking for what
// a new folder cannot hold; a folder that a later entry makes where a file goes (a manifest that
// lists a path as both) still stops that file, at its move, with the system's reason.
TEST_F(Actualizacion, UnaCarpetaNuevaDondeVaUnArchivoLoParaConLaRazon) {
    // The order matters: uno creates "n", dentro creates "n/x" as a folder, and x then needs that
    // same path for a file.
    const Archivo uno{QStringLiteral("n/uno.bin"), "uno"};
    const Archivo dentro{QStringLiteral("n/x/dentro.bin"), "dentro"};
    const Archivo x{QStringLiteral("n/x"), "x"};
    // All three are served, because the last one downloads well and fails when it is moved into
    // place.
    servir({uno, dentro, x}, {uno, dentro, x});

    actualizar();

    EXPECT_TRUE(estado.fallo);
    EXPECT_TRUE(
        estado.detalle.contains(QStringLiteral("No se pudo reemplazar %1 (Es un directorio).")
                                    .arg(QDir::cleanPath(soporte.ruta(x.ruta)))))
        << estado.detalle.toStdString();
    // Entries completed before the failure stay installed.
    EXPECT_EQ(instalado(uno.ruta), uno.contenido);
    EXPECT_EQ(instalado(dentro.ruta), dentro.contenido);
}

// The run cleans up only once it has succeeded: after a failure a part file may still be needed
// by the player's next attempt with another manifest.
TEST(LimpiezaPartes, AlFinalDeUnaActualizacionCorrectaYSoloEntonces) {
    const QByteArray bytes = "contenido";
    // Written out by hand: the 9 is the length of "contenido", and a different number would not
    // match the body served.
    const QByteArray texto = "#version\t1\n" + sha256(bytes).toUtf8() + "\t9\t\ta.bin\n";
    for (const bool correcta : {true, false}) {
        SCOPED_TRACE(correcta ? "correcta" : "fallida");
        ServidorGuion servidor;
        servidor.responder(Guion::completo(200, texto));
        // The manifest arrives in both passes; what changes is whether the file can be downloaded.
        servidor.responderSiempre(correcta ? Guion::completo(200, bytes) : Guion::completo(404));
        EntornoMotor entorno;
        entorno.apuntarA(servidor.url());
        // A part file of something the manifest no longer lists, so no download would ever finish
        // it.
        const QString huerfana = entorno.instalar(QStringLiteral("retirado.pck.part"), "x");

        entorno.actualizar();

        EXPECT_EQ(entorno.estado.fallo, !correcta);
        // Gone after a success and still there after a failure.
        EXPECT_EQ(QFile::exists(huerfana), !correcta);
    }
}

} // namespace
