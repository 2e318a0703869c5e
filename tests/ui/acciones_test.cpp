/*
 * Drives a real launcher view through its actions and checks what comes out: an address handed to
 * the desktop, a game process started, an alert shown or a settings sheet opened. The fixture puts
 * recorders in place of the view's callbacks for opening an address and for leaving, so no browser
 * opens and the test program keeps running. Clicks are mouse events sent to the zones that a
 * drawing pass leaves behind. The started program is a separate process that reports through
 * files, so its results are polled for. An alert blocks the call that shows it, so its closer must
 * be armed before that call.
 */
#include "display/dialogo_pantalla.h"
#include "settings/juego_abierto.h"
#include "settings/soporte.h"
#include "support/carpeta_temporal.h"
#include "support/juego_en_marcha.h"
#include "ui/vista_launcher.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Copied out of the message box before it closes, because the box may be gone by the time the test
// looks at the result.
struct Alerta {
    QMessageBox::Icon icono;
    QString texto;
    QString detalle;
};

class Acciones : public testing::Test {
protected:
    Acciones() : estado(Config{}), vista(estado) {
        vista.abrirEnEscritorio = [this](const QUrl& url) { abiertas.push_back(url); };
        vista.salir = [this] { ++salidas; };
        // A child process inherits the environment, and that is how the started program learns
        // where to write. It has to be set before any test calls jugar().
        qputenv("VELMORA_JUEGO_SALIDA", salidaJuego().toLocal8Bit());
    }
    // The variable belongs to the whole process: left set, it would carry over into later tests.
    ~Acciones() override { qunsetenv("VELMORA_JUEGO_SALIDA"); }

    QString salidaJuego() { return datos.base().ruta(QStringLiteral("argumentos.txt")); }

    // QFile::copy neither creates folders nor replaces an existing file, so the folder is made
    // first and the caller must clear an earlier copy. A failed ASSERT leaves only this helper:
    // the test that called it goes on with the failure recorded.
    void ponerJuego(const QString& relativa) {
        const QString destino = datos.ruta(relativa);
        QDir().mkpath(QFileInfo(destino).absolutePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_JUEGO_PRUEBA), destino));
    }

    // The game writes its arguments once it runs; wait for the real process, not for a timer.
    std::optional<QStringList> argumentosDelJuego() {
        QFile archivo(salidaJuego());
        // One try every 20 ms for up to 20 seconds. A failed open leaves the QFile closed, so the
        // same object can be tried again in the next round.
        for (QDeadlineTimer limite(20000); !limite.hasExpired(); QThread::msleep(20)) {
            if (archivo.open(QIODevice::ReadOnly)) {
                QStringList lineas = QString::fromUtf8(archivo.readAll()).split(u'\n');
                // A line break follows each argument, so the split ends in an empty piece that is
                // no argument. "--launcher\n\n" splits into "--launcher", "" and "", and dropping
                // the last keeps the empty version as the second argument.
                lineas.removeLast();
                return lineas;
            }
        }
        return std::nullopt;
    }

    // The game writes its arguments just before it ends: a start before it has gone would meet
    // it still open and be refused.
    bool juegoTerminado() {
        // The path is built from the configured name, so for a bundle it is the bundle folder that
        // is asked about, not the program inside it.
        for (QDeadlineTimer limite(20000); !limite.hasExpired(); QThread::msleep(20)) {
            if (!juegoAbierto(soporte() + u'/' + estado.config.juego))
                return true;
        }
        return false;
    }

    // Written before the arguments, so it is there once they are.
    QString carpetaDelJuego() {
        QFile archivo(salidaJuego() + QStringLiteral(".carpeta"));
        if (!archivo.open(QIODevice::ReadOnly))
            return {};
        // Links are resolved here and in the value it is compared with, so a temporary folder
        // reached through a link still counts as the same folder.
        return QFileInfo(QString::fromLocal8Bit(archivo.readAll())).canonicalFilePath();
    }

    // The alerts are modal: close the next one as soon as it shows, remembering what it said.
    void cerrarLaProximaAlerta() {
        // A modal box runs its own event loop, and this timer fires inside it while the call that
        // opened the box is still waiting. The view owns the timer, so one that never meets an
        // alert is deleted along with the view.
        auto* sondeo = new QTimer(&vista);
        QObject::connect(sondeo, &QTimer::timeout, [this, sondeo] {
            // The cast gives null both when nothing modal is open and when the modal widget is not
            // a message box; in either case the timer keeps polling.
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!caja)
                return;
            alerta = Alerta{caja->icon(), caja->text(), caja->informativeText()};
            caja->done(QMessageBox::Ok);
            // The timer is deleted from within its own signal, so the deletion has to wait until
            // control is back in the event loop.
            sondeo->deleteLater();
        });
        sondeo->start(10);
    }

    // Drawing first makes the zones match the current state, so a test can change estado and click
    // straight away. An unknown id is a failure, not a silent miss that would look like a click
    // without effect.
    void clicEn(const QString& id) {
        QImage imagen(vista.size(), QImage::Format_ARGB32_Premultiplied);
        vista.render(&imagen);
        for (const Zona& z : vista.zonas()) {
            if (z.id != id)
                continue;
            // Both events go to the same point, as a click needs. The button counts as held during
            // the press and no longer during the release.
            for (auto tipo : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent evento(tipo, z.rect.center(), z.rect.center(), Qt::LeftButton,
                                   tipo == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                   Qt::NoModifier);
                QApplication::sendEvent(&vista, &evento);
            }
            return;
        }
        ADD_FAILURE() << "no zone " << id.toStdString();
    }

    // The order matters: the view is built from estado and must be destroyed before it, and the
    // temporary folder outlives both.
    SoporteTemporal datos;
    EstadoLauncher estado;
    VistaLauncher vista;
    std::vector<QUrl> abiertas;
    int salidas = 0;
    std::optional<Alerta> alerta;
};

// An address from the server opens only as http or https, in upper or lower case, while the
// configuration may also use another scheme or a bare relative address. A space gets the address
// refused from either source.
TEST_F(Acciones, AbrirSoloUrlsYDelServidorSoloWeb) {
    const auto servidor = OrigenEnlace::servidor;
    const auto config = OrigenEnlace::configuracion;
    const struct {
        const char* texto;
        OrigenEnlace origen;
        bool abre;
    } casos[] = {
        {"https://velmora.example/noticias/1", servidor, true},
        {"http://velmora.example/a?b=c", servidor, true},
        {"HTTPS://velmora.example/", servidor, true},
        {"file:///etc/passwd", servidor, false},
        {"javascript:alert(1)", servidor, false},
        {"steam://run/1", servidor, false},
        {"https://velmora.example/con espacio", servidor, false},
        {"https://velmora.example/con espacio", config, false},
        {"mailto:equipo@velmora.example", config, true},
        {"registro", config, true}, // an empty site base: handed over as it is
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        abiertas.clear();
        vista.abrir(QString::fromUtf8(caso.texto), caso.origen);
        // This must stop the test on a mismatch, since the first element is read below.
        ASSERT_EQ(abiertas.size(), caso.abre ? 1u : 0u);
        if (caso.abre) {
            EXPECT_EQ(abiertas[0], QUrl(QString::fromUtf8(caso.texto)));
        }
    }
}

TEST_F(Acciones, EnlacesDelDocumentoDeEstadoPasanPorLaReglaWeb) {
    estado.discord = QStringLiteral("file:///home");
    estado.noticias = {{QStringLiteral("a"), {}, {}, QStringLiteral("javascript:x")},
                       {QStringLiteral("b"), {}, {}, QStringLiteral("https://velmora.example/n")}};
    clicEn(QStringLiteral("discord"));
    // The id of a news zone is "news" followed by the item's link. The zone exists even for a link
    // that will be refused, so the click does reach the rule being tested.
    clicEn(QStringLiteral("newsjavascript:x"));
    EXPECT_TRUE(abiertas.empty());
    clicEn(QStringLiteral("newshttps://velmora.example/n"));
    ASSERT_EQ(abiertas.size(), 1u);
    EXPECT_EQ(abiertas[0], QUrl(QStringLiteral("https://velmora.example/n")));
}

TEST_F(Acciones, JugarPasaLosDosArgumentosYSale) {
    const struct {
        const char* juego;
        const char* instalado;
        const char* version;
    } casos[] = {
        {"VELMORA.app", "VELMORA.app/Contents/MacOS/VELMORA", "1.4.2"},
        {"VELMORA.app", "VELMORA.app/Contents/MacOS/VELMORA", ""},
        {"cliente", "cliente", "sin-actualizar"}, // a plain program, not a bundle
    };
    cerrarLaProximaAlerta(); // none is expected; one would otherwise wait for a click forever
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.instalado + std::string(" ") + caso.version);
        // The first two cases install to the same path, and the copy would fail over an existing
        // file. Old output has to go as well, or the wait below would accept the arguments of the
        // previous case.
        QDir(soporte()).removeRecursively();
        QFile::remove(salidaJuego());
        QFile::remove(salidaJuego() + QStringLiteral(".carpeta"));
        salidas = 0;
        estado.config.juego = QString::fromUtf8(caso.juego);
        estado.versionInstalada = QString::fromUtf8(caso.version);
        ponerJuego(QString::fromUtf8(caso.instalado));
        vista.jugar();
        // Checked before waiting for the process: after an alert there may be no game, and the
        // wait would run its full 20 seconds.
        ASSERT_FALSE(alerta) << alerta->texto.toStdString();
        EXPECT_EQ(salidas, 1);
        EXPECT_EQ(argumentosDelJuego(),
                  QStringList({QStringLiteral("--launcher"), QString::fromUtf8(caso.version)}));
        EXPECT_EQ(carpetaDelJuego(), QFileInfo(soporte()).canonicalFilePath())
            << "the game must start in its own folder, not in the launcher's";
        ASSERT_TRUE(juegoTerminado());
    }
}

// Nothing is installed in the folder, and the name in the message is the one a default Config
// carries.
TEST_F(Acciones, JuegoAusenteAvisaYNoSale) {
    cerrarLaProximaAlerta();
    vista.jugar();
    ASSERT_TRUE(alerta);
    EXPECT_EQ(alerta->icono, QMessageBox::Critical);
    EXPECT_EQ(alerta->texto, QStringLiteral("No se encuentra el juego (VELMORA.app)."));
    EXPECT_EQ(salidas, 0);
}

TEST_F(Acciones, ConElJuegoAbiertoJugarNoArrancaOtraCopia) {
    const QString programa = datos.ruta(QStringLiteral("VELMORA.app/Contents/MacOS/VELMORA"));
    JuegoEnMarcha abierto(programa);
    ASSERT_TRUE(abierto.enMarcha()) << abierto.problema().toStdString();
    cerrarLaProximaAlerta();

    vista.jugar();

    ASSERT_TRUE(alerta);
    EXPECT_EQ(alerta->texto, QStringLiteral("El juego ya está abierto."));
    EXPECT_EQ(salidas, 0);
    // The running programs are looked up by their resolved path. A count of 1 is the copy this
    // test started itself; a second start would make it 2.
    const QString resuelto = QFileInfo(programa).canonicalFilePath();
    EXPECT_EQ(ejecutablesEnMarcha().count(resuelto), 1);
}

// The bundle folder exists, so this is not the missing game of the other test: the start itself
// fails, and the cause goes into the detail text.
TEST_F(Acciones, JuegoQueNoArrancaAvisaConLaCausa) {
    // A bundle folder without its program.
    ASSERT_TRUE(QDir().mkpath(datos.ruta(QStringLiteral("VELMORA.app/Contents"))));
    cerrarLaProximaAlerta();
    vista.jugar();
    ASSERT_TRUE(alerta);
    EXPECT_EQ(alerta->texto, QStringLiteral("No se pudo abrir el juego"));
    EXPECT_FALSE(alerta->detalle.isEmpty());
    EXPECT_EQ(salidas, 0);
}

TEST_F(Acciones, ConfigurarJuegoAbreLaHojaSoloConVentana) {
    // The view has no parent yet, so there is no window to attach a sheet to and the call opens
    // none.
    vista.configurarJuego();
    EXPECT_TRUE(vista.findChildren<DialogoPantalla*>().isEmpty());

    QWidget ventana;
    vista.setParent(&ventana);
    // A QWidget deletes its children, but the view is a member of the fixture and must not be
    // deleted that way. The guard is declared after ventana, so it runs before ventana is
    // destroyed, even when an ASSERT ends the test early.
    const auto soltar = qScopeGuard([this] { vista.setParent(nullptr); });
    vista.configurarJuego();
    const auto hojas = ventana.findChildren<DialogoPantalla*>();
    ASSERT_EQ(hojas.size(), 1);
    EXPECT_EQ(hojas[0]->configPath(), datos.ruta(QStringLiteral("config/torvak.cfg")));
    EXPECT_EQ(hojas[0]->windowModality(), Qt::WindowModal);
    hojas[0]->reject();
}

} // namespace
