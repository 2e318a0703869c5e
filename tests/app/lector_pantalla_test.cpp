// What a screen reader gets from the real launcher window: its accessibility tree over AT-SPI,
// on a private session bus and under Xvfb, while it updates, once it is ready and after a
// failed run, and the changes it hears on the way.

#include "support/carpeta_temporal.h"
#include "support/juego_publicado.h"
#include "support/resumen.h"
#include "support/xvfb.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <optional>

namespace {

// A session bus of its own; the accessibility bus that the reader starts on it ends with it.
// The services it starts get its environment, and the accessibility bus puts its socket in
// the runtime folder (or, without one, in the user's cache, which every test would share).
class BusPrivado {
public:
    explicit BusPrivado(const QString& carpetaRuntime) {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), carpetaRuntime);
        proceso_.setProcessEnvironment(entorno);
        proceso_.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!proceso_.waitForStarted(10000))
            return;
        while (!proceso_.canReadLine() && proceso_.waitForReadyRead(10000)) {
        }
        direccion_ = QString::fromUtf8(proceso_.readLine().trimmed());
    }
    ~BusPrivado() {
        proceso_.terminate();
        proceso_.waitForFinished(5000);
    }
    const QString& direccion() const { return direccion_; }

private:
    QProcess proceso_;
    QString direccion_;
};

struct Objeto {
    QString papel, nombre, descripcion, valor;
};

// One reading of the tree by the reader script.
struct Lectura {
    int codigo = -1;
    std::vector<Objeto> objetos;
    QStringList eventos; ///< "name" or "value", a tab, the role, a tab, what was heard
    QString salida;
    QString error;

    std::optional<Objeto> primero(const QString& papel) const {
        for (const Objeto& o : objetos) {
            if (o.papel == papel)
                return o;
        }
        return std::nullopt;
    }
    std::vector<Objeto> todos(const QString& papel) const {
        std::vector<Objeto> lista;
        for (const Objeto& o : objetos) {
            if (o.papel == papel)
                lista.push_back(o);
        }
        return lista;
    }
};

// The reader script, started so that it listens before anything changes.
class Lector {
public:
    Lector(const QProcessEnvironment& entorno, const QStringList& argumentos) {
        proceso_.setProcessEnvironment(entorno);
        proceso_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(VELMORA_LECTOR)} + argumentos);
    }
    ~Lector() {
        proceso_.kill();
        proceso_.waitForFinished();
    }

    /// Whether it said that it listens.
    bool escuchando() {
        while (!proceso_.canReadLine() && proceso_.waitForReadyRead(30'000)) {
        }
        return proceso_.readLine() == "escuchando\n";
    }

    Lectura leer() {
        Lectura lectura;
        if (!proceso_.waitForFinished(90'000))
            return lectura;
        lectura.codigo = proceso_.exitCode();
        lectura.salida = QString::fromUtf8(proceso_.readAllStandardOutput());
        lectura.error = QString::fromUtf8(proceso_.readAllStandardError());
        for (const QString& linea : lectura.salida.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList campos = linea.split(u'\t');
            if (campos.value(0) == QStringLiteral("objeto") && campos.size() == 5)
                lectura.objetos.push_back({campos[1], campos[2], campos[3], campos[4]});
            else if (campos.value(0) == QStringLiteral("evento") && campos.size() == 4)
                lectura.eventos.append(campos.sliced(1).join(u'\t'));
        }
        return lectura;
    }

private:
    QProcess proceso_;
};

bool hayLector() {
    for (const char* programa : {"Xvfb", "dbus-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(programa)).isEmpty())
            return false;
    }
    return QProcess::execute(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) == 0;
}

TEST(LectorPantalla, ElArbolAtSpiDiceElEstadoAlActualizarAlTerminarYTrasUnFallo) {
    if (!hayLector())
        GTEST_SKIP() << "Xvfb, dbus-daemon or python3-pyatspi is not installed";
    // Capped, the download lasts 4.5 seconds: long enough to be read while it runs, and for the
    // next reader to listen before it ends.
    JuegoPublicado juego(QStringLiteral(VELMORA_MANIFIESTO),
                         {{QStringLiteral("pack/root.pck"), aleatorio(4'500'000, 21)},
                          {QStringLiteral("notas.txt"), "# sin entradas\n"}});
    ASSERT_TRUE(juego.listo()) << juego.problema().toStdString();
    CarpetaTemporal app;
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), app.ruta("VELMORA")));
    Xvfb x;
    ASSERT_FALSE(x.pantalla().isEmpty());
    CarpetaTemporal sesion;
    QFile::setPermissions(sesion.ruta(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    BusPrivado bus(sesion.ruta());
    ASSERT_FALSE(bus.direccion().isEmpty());

    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.direccion());
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), sesion.ruta());
    entorno.insert(QStringLiteral("DISPLAY"), x.pantalla());
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    entorno.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    entorno.remove(QStringLiteral("WAYLAND_DISPLAY"));
    entorno.insert(QStringLiteral("XDG_DATA_HOME"), juego.datos().ruta());
    entorno.insert(QStringLiteral("XDG_STATE_HOME"), juego.estado().ruta());
    // The launcher finds the accessibility bus when it starts only if it is already there.
    const Lectura arranque = Lector(entorno, {}).leer();
    ASSERT_EQ(arranque.codigo, 0) << arranque.error.toStdString();

    const struct {
        const char* caso;
        QByteArray ajustes; ///< launcher.cfg beside the executable, for a new start
        QString estado;
        QString detalle; ///< how the detail starts
        double progresoMinimo, progresoMaximo;
        QString reparar;
    } casos[] = {
        {"actualizando", "limite = 1M\n", "Descargando actualización…", "pack/root.pck", 0, 99,
         "REPARAR"},
        {"listo", {}, "¡Listo para jugar!", "2 archivos actualizados.", 100, 100, "REPARAR"},
        {"fallido", "manifiesto = notas.txt\n", "No se pudo actualizar",
         "El manifiesto del servidor está vacío.", 0, 100, "REINTENTAR"},
    };
    QProcess launcher;
    launcher.setProcessEnvironment(entorno);
    launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        if (!caso.ajustes.isEmpty()) {
            launcher.terminate();
            launcher.waitForFinished(10000);
            app.escribir(QStringLiteral("launcher.cfg"), juego.configuracion(caso.ajustes));
        }
        Lector lector(entorno, {caso.estado, caso.detalle, QStringLiteral("60")});
        ASSERT_TRUE(lector.escuchando());
        if (!caso.ajustes.isEmpty()) {
            launcher.start(app.ruta("VELMORA"), QStringList{});
            ASSERT_TRUE(launcher.waitForStarted(10000));
        }
        const Lectura lectura = lector.leer();
        ASSERT_EQ(lectura.codigo, 0) << lectura.salida.toStdString() << lectura.error.toStdString();
        const auto estado = lectura.primero(QStringLiteral("status bar"));
        ASSERT_TRUE(estado);
        EXPECT_EQ(estado->nombre, caso.estado);
        const std::vector<Objeto> textos = lectura.todos(QStringLiteral("label"));
        ASSERT_EQ(textos.size(), 3u) << lectura.salida.toStdString();
        EXPECT_TRUE(textos[0].nombre.startsWith(caso.detalle)) << textos[0].nombre.toStdString();
        // No status document on this server.
        EXPECT_EQ(textos[1].nombre, QStringLiteral("Servidor: desconocido"));
        EXPECT_EQ(textos[2].nombre, QStringLiteral("Jugadores online: desconocido"));
        const auto barra = lectura.primero(QStringLiteral("progress bar"));
        ASSERT_TRUE(barra);
        EXPECT_EQ(barra->nombre, QStringLiteral("Progreso de la actualización"));
        bool numero = false;
        const double progreso = barra->valor.toDouble(&numero);
        EXPECT_TRUE(numero) << barra->valor.toStdString();
        EXPECT_GE(progreso, caso.progresoMinimo);
        EXPECT_LE(progreso, caso.progresoMaximo);
        QStringList botones;
        for (const Objeto& o : lectura.todos(QStringLiteral("push button")))
            botones.append(o.nombre);
        EXPECT_EQ(botones, (QStringList{QStringLiteral("Minimizar"), QStringLiteral("Cerrar"),
                                        caso.reparar, QStringLiteral("JUGAR")}));
        // What the reader heard on the way there. A launcher that has just started sends its
        // first changes before its bridge has learnt who listens, so only the run that was
        // already under way when the reader began to listen is asked.
        if (caso.ajustes.isEmpty()) {
            EXPECT_TRUE(lectura.eventos.contains("name\tstatus bar\t" + caso.estado))
                << lectura.eventos.join(u'\n').toStdString();
            EXPECT_TRUE(lectura.eventos.contains(QStringLiteral("value\tprogress bar\t100")))
                << lectura.eventos.join(u'\n').toStdString();
        }
    }
    launcher.terminate();
    launcher.waitForFinished(10000);
}

} // namespace
