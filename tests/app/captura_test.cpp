/*
 * Checks the launcher's capture mode, in which --captura and a path make it write one picture of
 * its window and exit. One test calls the argument parser directly; the others run a copy of the
 * real program as a child process against a scripted site served by this process. They then look
 * at the exit code, the picture's pixels, the files left behind and the requests received. Program
 * folder and data folder are separate, so a capture that touched the data can be told from one
 * that only wrote its picture.
 */
#include "app/delegado.h"
#include "support/carpeta_temporal.h"
#include "support/servidor_guion.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The option is matched exactly, case included, and whatever follows its first appearance is the
// path, even a second --captura. With nothing after it there is no path.
TEST(RutaCaptura, PrimeraAparicionSeguidaDeUnaRuta) {
    const struct {
        QStringList argumentos;
        std::optional<QString> ruta;
    } casos[] = {
        {{"VELMORA"}, std::nullopt},
        {{"VELMORA", "--captura"}, std::nullopt},
        {{"VELMORA", "--captura", "a.png"}, QStringLiteral("a.png")},
        {{"VELMORA", "--captura", "a.png", "--captura", "b.png"}, QStringLiteral("a.png")},
        {{"VELMORA", "--CAPTURA", "a.png"}, std::nullopt},
        {{"VELMORA", "-x", "--captura", "--captura"}, QStringLiteral("--captura")},
        {{"--captura", "a.png"}, std::nullopt}, // the program path is not an argument
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.argumentos.join(u' ').toStdString());
        EXPECT_EQ(Delegado::rutaCaptura(caso.argumentos), caso.ruta);
    }
}

bool cerca(QColor visto, QColor esperado, int tolerancia = 8) {
    return std::abs(visto.red() - esperado.red()) <= tolerancia &&
           std::abs(visto.green() - esperado.green()) <= tolerancia &&
           std::abs(visto.blue() - esperado.blue()) <= tolerancia;
}

// verde, rojo and gris are the status dot for online, offline and an unreadable answer; pista is
// the unfilled part of the progress track. fondo and fondoBarra differ by only 4 in red and 3 in
// green and blue, so they are checked with a tolerance of 3: the default 8 would take one for the
// other.
const QColor verde(0x5B, 0xC2, 0x7A);
const QColor rojo(0xF0, 0x76, 0x5F);
const QColor gris(0xB3, 0xA4, 0x8C);
const QColor pista(0x16, 0x11, 0x0D);
const QColor linea(0x2E, 0x24, 0x1A);
const QColor fondo(0x0F, 0x0C, 0x0A);
const QColor fondoBarra(0x0B, 0x09, 0x07);

// online goes into the JSON unquoted, so it must be a literal such as true. Four news items are
// sent, one more than the rows the picture may show, so that a fourth row would be noticed.
QByteArray documento(const char* online) {
    QByteArray noticias;
    for (int i = 1; i <= 4; ++i) {
        noticias += QByteArray(i > 1 ? "," : "") + R"({"title":"Noticia )" + QByteArray::number(i) +
                    R"(","category":"Evento","date":"1 dic","url":"https://velmora.example/)" +
                    QByteArray::number(i) + "\"}";
    }
    return QByteArray(R"({"online":)") + online + R"(,"players":12345,"news":[)" + noticias + "]}";
}

// A copy of the launcher in a folder of its own, with its own launcher.cfg and data folder,
// against a scripted site.
class Captura : public testing::Test {
protected:
    Captura() {
        programa = carpeta.ruta(QStringLiteral("VELMORA"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), programa));
        QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        carpeta.escribir(QStringLiteral("launcher.cfg"),
                         "web = " + servidor.url().toEncoded() + "\nurl = " +
                             servidor.url(QStringLiteral("/parches/")).toEncoded() + "\n");
    }

    // Drops the inherited display variables, so the machine's own display cannot change the
    // result; pantalla puts back only DISPLAY. Relative picture paths end up in carpeta because it
    // is the working directory.
    void preparar(QProcess& proceso, const QStringList& argumentos, const QString& pantalla = {}) {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            entorno.remove(QString::fromLatin1(variable));
        if (!pantalla.isEmpty())
            entorno.insert(QStringLiteral("DISPLAY"), pantalla);
        entorno.insert(QStringLiteral("XDG_DATA_HOME"), datos.ruta());
        // The support log goes below the test's folder, not the real user's.
        entorno.insert(QStringLiteral("XDG_STATE_HOME"), datos.ruta(QStringLiteral("estado")));
        proceso.setProcessEnvironment(entorno);
        proceso.setWorkingDirectory(carpeta.ruta());
        proceso.setProgram(programa);
        proceso.setArguments(argumentos);
    }

    // Runs the launcher to its end while this process's event loop serves the site.
    int lanzar(const QStringList& argumentos, const QString& pantalla = {}) {
        QProcess proceso;
        preparar(proceso, argumentos, pantalla);
        proceso.start();
        const bool termino = esperarHasta([&] { return proceso.state() == QProcess::NotRunning; },
                                          std::chrono::seconds(60));
        EXPECT_TRUE(termino) << proceso.readAllStandardError().toStdString();
        if (!termino) {
            proceso.kill();
            proceso.waitForFinished();
        }
        // A crash or the kill above gives -1, which cannot pass for the 0 the callers expect.
        return proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1;
    }

    // The news rows start below the logo, which keeps its proportions at 330 wide.
    static qreal altoLogo() {
        // A logo of 660 by 160, for example, gives 80. An unreadable image gives 0, which the
        // caller rejects before computing positions from it.
        const QImage logo(QStringLiteral(VELMORA_LOGO));
        return logo.isNull() ? 0 : logo.height() * 330.0 / logo.width();
    }

    ServidorGuion servidor;
    CarpetaTemporal carpeta;
    CarpetaTemporal datos;
    QString programa;
};

TEST_F(Captura, ImagenConLosValoresDeDemostracion) {
    const qreal logo = altoLogo();
    ASSERT_GT(logo, 0);
    ASSERT_LE(logo, 88) << "a taller logo pushes the third news row into the bottom bar";
    // The sampled positions move with the logo: at the limit of 88, panel is 172 and filas 274, so
    // the rows start at 274, 332 and 390, and a fourth would start at 448.
    const int panel = int(48 + logo + 6 + 30);
    const int filas = panel + 102;
    const struct {
        const char* caso;
        std::optional<QByteArray> cuerpo;
        QColor punto;
    } casos[] = {
        {"online", documento("true"), verde},
        {"offline", documento("false"), rojo},
        {"not JSON", QByteArray("<html>"), gris},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        servidor.responderSiempre(Guion::completo(200, *caso.cuerpo));
        ASSERT_EQ(lanzar({QStringLiteral("--captura"), QStringLiteral("out.png")}), 0);
        const QImage imagen(carpeta.ruta(QStringLiteral("out.png")));
        ASSERT_EQ(imagen.size(), QSize(960, 560));

        EXPECT_TRUE(cerca(imagen.pixelColor(581, panel + 41), caso.punto))
            << imagen.pixelColor(581, panel + 41).name().toStdString();

        // 34 % of the 588-point track: the fill ends near x 231.
        int fin = 0;
        // Keeps the last column that is not track-coloured. The track covers x 31 to 618 and 34 %
        // of it is about 200 columns, so the last filled one is 31 + 200 - 1 = 230; an empty bar
        // leaves fin at 0 and fails.
        for (int x = 31; x < 619; ++x) {
            if (!cerca(imagen.pixelColor(x, 534), pista, 12))
                fin = x;
        }
        EXPECT_NEAR(fin, 230, 2);
        EXPECT_TRUE(cerca(imagen.pixelColor(400, 552), fondoBarra, 3));

        // The unreadable answer carries no news, so there the same pixels must not show linea.
        const bool conNoticias = caso.punto != gris;
        for (int fila = 0; fila < 3; ++fila) {
            SCOPED_TRACE(fila);
            EXPECT_EQ(cerca(imagen.pixelColor(560, filas + 58 * fila + 25), linea, 3), conNoticias);
        }
        // Where a fourth row would start, the artwork fades into the bottom bar.
        EXPECT_TRUE(cerca(imagen.pixelColor(560, filas + 58 * 3 + 2), fondo, 3));
    }
    EXPECT_FALSE(datos.existe(QStringLiteral("VELMORA"))) << "capture mode touched the data folder";
}

TEST_F(Captura, LaPrimeraRutaGanaYUnaCarpetaAusenteNoEsUnError) {
    servidor.responderSiempre(Guion::completo(200, documento("true")));
    EXPECT_EQ(lanzar({QStringLiteral("--captura"), QStringLiteral("uno.png"),
                      QStringLiteral("--captura"), QStringLiteral("dos.png")}),
              0);
    EXPECT_TRUE(carpeta.existe(QStringLiteral("uno.png")));
    EXPECT_FALSE(carpeta.existe(QStringLiteral("dos.png")));

    // The exit code is still 0 though no picture can be written, and the missing folder is not
    // created.
    EXPECT_EQ(lanzar({QStringLiteral("--captura"), QStringLiteral("no/existe/out.png")}), 0);
    EXPECT_FALSE(carpeta.existe(QStringLiteral("no")));
}

// An X display number on which no server listens.
QString pantallaSinServidor() {
    // X server n listens on the socket file Xn in this folder, so the first number from 4000 up
    // without one is taken.
    for (int n = 4000;; ++n) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
}

// Qt removes the options it knows (-reverse) from the command line before the delegate reads
// it: the capture must still be found in the very list the entry looked at.
TEST_F(Captura, CadaLineaDeOrdenEscribeSuImagenSinActualizarYTermina) {
    servidor.responderSiempre(Guion::completo(200, documento("true")));
    const struct {
        QStringList argumentos;
        const char* imagen;
        QString pantalla;
    } casos[] = {
        {{QStringLiteral("--captura"), QStringLiteral("out.png"), QStringLiteral("-reverse")},
         "out.png",
         {}},
        {{QStringLiteral("-reverse"), QStringLiteral("--captura"), QStringLiteral("out.png")},
         "out.png",
         {}},
        {{QStringLiteral("--captura"), QStringLiteral("-reverse")}, "-reverse", {}},
        // A display that does not answer: the offscreen platform stands in.
        {{QStringLiteral("--captura"), QStringLiteral("out.png")},
         "out.png",
         pantallaSinServidor()},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE((caso.argumentos.join(u' ') + u' ' + caso.pantalla).toStdString());
        const QString imagen = carpeta.ruta(QString::fromLatin1(caso.imagen));
        // A picture left by an earlier case of the same name would otherwise satisfy the size
        // check.
        QFile::remove(imagen);
        // The server keeps the requests of earlier cases, so only those from this count on belong
        // to this run.
        const qsizetype antes = servidor.peticiones().size();
        ASSERT_EQ(lanzar(caso.argumentos, caso.pantalla), 0);
        EXPECT_EQ(QImage(imagen).size(), QSize(960, 560));
        for (qsizetype i = antes; i < servidor.peticiones().size(); ++i)
            EXPECT_EQ(servidor.peticiones()[i].ruta, "/api/launcher") << "an update began";
    }
    EXPECT_FALSE(datos.existe(QStringLiteral("VELMORA"))) << "capture mode touched the data folder";
}

// A bare --captura counts as a normal start, just like no arguments: both must ask for the news
// and the manifest and keep the window open.
TEST_F(Captura, SinRutaDeCapturaArrancanLasNoticiasYLaActualizacion) {
    servidor.responderSiempre(Guion::completo(200, documento("true")));
    for (const QStringList& argumentos :
         {QStringList{}, QStringList{QStringLiteral("--captura")}}) {
        SCOPED_TRACE(argumentos.join(u' ').toStdString());
        const qsizetype antes = servidor.peticiones().size();
        QProcess proceso;
        // The window needs a platform; offscreen stands in for a display.
        preparar(proceso, argumentos);
        // preparar has removed QT_QPA_PLATFORM, so it has to be set after that call and before
        // start.
        QProcessEnvironment entorno = proceso.processEnvironment();
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        proceso.setProcessEnvironment(entorno);
        proceso.start();
        const auto pedido = [&](const char* ruta) {
            for (qsizetype i = antes; i < servidor.peticiones().size(); ++i) {
                if (servidor.peticiones()[i].ruta == ruta)
                    return true;
            }
            return false;
        };
        // The two requests may arrive in either order; the wait ends once both are there.
        EXPECT_TRUE(esperarHasta(
            [&] { return pedido("/api/launcher") && pedido("/parches/manifest_mac.txt"); },
            std::chrono::seconds(30)));
        EXPECT_EQ(proceso.state(), QProcess::Running) << "the window closed by itself";
        // A normal start does not end by itself, so the child is stopped before its QProcess is
        // destroyed.
        proceso.kill();
        proceso.waitForFinished();
    }
    EXPECT_FALSE(carpeta.existe(QStringLiteral("--captura")));
}

} // namespace
