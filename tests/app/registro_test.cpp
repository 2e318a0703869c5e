#include "app/bitacora.h"
#include "app/registro.h"
#include "base/plataforma.h"
#include "red/http.h"
#include "settings/soporte.h"
#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "support/puerto_cerrado.h"
#include "support/reloj_prueba.h"
#include "update/motor/motor.h"
#include "update/motor/nucleo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

namespace {

QStringList lineasDe(const QString& archivo) {
    QFile leido(archivo);
    if (!leido.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(leido.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

/// The text of each line without its time and process.
QStringList textos(const QStringList& lineas) {
    QStringList resultado;
    for (const QString& linea : lineas)
        resultado << linea.section(u' ', 2);
    return resultado;
}

TEST(Registro, LineasConHoraYProceso) {
    CarpetaTemporal carpeta;
    Registro registro(carpeta.ruta(QStringLiteral("a/b/launcher.log")));
    registro.ahora = [] { return QDateTime({2026, 3, 4}, {5, 6, 7, 89}, Qt::OffsetFromUTC, 3600); };

    registro.anotar(QStringLiteral("estado: ¡Listo para jugar!"));
    registro.vaciar();

    EXPECT_EQ(lineasDe(registro.archivo()),
              QStringList{QStringLiteral("2026-03-04T05:06:07.089+01:00 [%1] estado: ¡Listo para "
                                         "jugar!")
                              .arg(QCoreApplication::applicationPid())});
}

// Without a fixed time the stamp is the machine's local time, without an offset, as Qt writes it.
TEST(Registro, LaHoraEsLaLocalDeLaMaquina) {
    const QByteArray zona = qgetenv("TZ");
    qputenv("TZ", "<-03>3");
    ::tzset();
    CarpetaTemporal carpeta;
    Registro registro(carpeta.ruta(QStringLiteral("launcher.log")));
    const QDateTime antes = QDateTime::currentDateTimeUtc();

    registro.anotar(QStringLiteral("uno"));
    registro.vaciar();

    const QString sello = lineasDe(registro.archivo()).value(0).section(u' ', 0, 0);
    const QDateTime leida = QDateTime::fromString(sello, Qt::ISODateWithMs);
    EXPECT_EQ(leida.timeSpec(), Qt::LocalTime) << sello.toStdString();
    EXPECT_EQ(leida.offsetFromUtc(), -3 * 3600);
    EXPECT_GE(leida.toMSecsSinceEpoch(), antes.toMSecsSinceEpoch() - 1000) << sello.toStdString();
    EXPECT_LE(leida.toMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch());
    qputenv("TZ", zona);
    if (zona.isEmpty())
        qunsetenv("TZ");
    ::tzset();
}

// Another instance rotates the log: this one's lines go on in the rotated file until it opens
// the log again, a second later.
TEST(Registro, SigueLaRotacionDeOtraInstanciaAlSegundo) {
    CarpetaTemporal carpeta;
    const QString archivo = carpeta.ruta(QStringLiteral("launcher.log"));
    Registro registro(archivo);
    Milisegundos ahora{5000};
    registro.reloj = [&] { return ahora; };

    registro.anotar(QStringLiteral("uno"));
    registro.vaciar();
    ASSERT_TRUE(QFile::rename(archivo, archivo + QStringLiteral(".1")));
    carpeta.escribir(QStringLiteral("launcher.log"), "2026-01-02T03:04:05.000 [1] otra\n");
    ahora += Milisegundos(999);
    registro.anotar(QStringLiteral("dos"));
    ahora += Milisegundos(1);
    registro.anotar(QStringLiteral("tres"));
    registro.vaciar();

    EXPECT_EQ(textos(lineasDe(archivo + QStringLiteral(".1"))),
              (QStringList{QStringLiteral("uno"), QStringLiteral("dos")}));
    EXPECT_EQ(textos(lineasDe(archivo)),
              (QStringList{QStringLiteral("otra"), QStringLiteral("tres")}));
}

TEST(Registro, RotaAlPasarDelLimiteYGuardaTresArchivos) {
    const struct {
        const char* nombre;
        int lineasPorArchivo; // the limit, in lines
        int escritas;
        QStringList enLog, enUno, enDos;
    } casos[] = {
        {"caben", 4, 4, {"0", "1", "2", "3"}, {}, {}},
        {"unaDeMas", 4, 5, {"4"}, {"0", "1", "2", "3"}, {}},
        {"tresLlenos", 2, 6, {"4", "5"}, {"2", "3"}, {"0", "1"}},
        {"elMasViejoSeVa", 2, 9, {"8"}, {"6", "7"}, {"4", "5"}},
        // A line longer than the limit still goes to a file of its own.
        {"lineaMasLargaQueElLimite", 0, 2, {"1"}, {"0"}, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        CarpetaTemporal carpeta;
        const QString archivo = carpeta.ruta(QStringLiteral("launcher.log"));
        // Every line has the same length: fixed time, fixed process, one-digit text.
        const auto fijo = [] { return QDateTime({2026, 1, 2}, {3, 4, 5}, Qt::UTC); };
        Registro medida(carpeta.ruta(QStringLiteral("medida.log")));
        medida.ahora = fijo;
        medida.anotar(QStringLiteral("0"));
        medida.vaciar();
        const qint64 largo = QFile(medida.archivo()).size();

        Registro registro(archivo, largo * caso.lineasPorArchivo);
        registro.ahora = fijo;
        for (int i = 0; i < caso.escritas; ++i)
            registro.anotar(QString::number(i));
        registro.vaciar();

        EXPECT_EQ(textos(lineasDe(archivo)), caso.enLog);
        EXPECT_EQ(textos(lineasDe(archivo + QStringLiteral(".1"))), caso.enUno);
        EXPECT_EQ(textos(lineasDe(archivo + QStringLiteral(".2"))), caso.enDos);
        EXPECT_FALSE(QFile::exists(archivo + QStringLiteral(".3")));
    }
}

// The file is written by a thread of its own: a log that blocks (here a pipe nobody reads yet,
// elsewhere a page the system is writing back) never holds up the caller, and the lines still
// waiting when the log goes are written before it is gone.
TEST(Registro, QuienAnotaNoEsperaAlArchivoYNadaSePierdeAlTerminar) {
    CarpetaTemporal carpeta;
    const QString archivo = carpeta.ruta(QStringLiteral("launcher.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(archivo).constData(), 0600), 0);
    QFile tuberia(archivo);
    {
        Registro registro(archivo);
        registro.anotar(QStringLiteral("uno"));
        registro.anotar(QStringLiteral("dos"));
        // Only now is there a reader, and the log's open of the pipe can end.
        ASSERT_TRUE(tuberia.open(QIODevice::ReadOnly));
        registro.anotar(QStringLiteral("tres"));
    }
    EXPECT_EQ(textos(QString::fromUtf8(tuberia.readAll()).split(u'\n', Qt::SkipEmptyParts)),
              (QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}));
}

TEST(Registro, UnoQueNoSePuedeEscribirLoDiceUnaVezConLaCausa) {
    CarpetaTemporal carpeta;
    // A folder where the file should be: the open is refused.
    const QString archivo = carpeta.ruta(QStringLiteral("launcher.log"));
    ASSERT_TRUE(QDir().mkpath(archivo));
    Registro registro(archivo);

    testing::internal::CaptureStderr();
    registro.anotar(QStringLiteral("uno"));
    registro.anotar(QStringLiteral("dos"));
    registro.vaciar();
    const QString dicho = QString::fromStdString(testing::internal::GetCapturedStderr());

    EXPECT_EQ(dicho, QStringLiteral("No se puede escribir el registro %1: %2\n")
                         .arg(archivo, descripcionErrno(EISDIR)));
}

TEST(Registro, CarpetaDeEstado) {
    const QByteArray anterior = qgetenv("XDG_STATE_HOME");
    const QString casa = QDir::homePath();
    const struct {
        const char* variable;
        QString archivo;
    } casos[] = {
        {"/var/tmp/estado", "/var/tmp/estado/VELMORA/launcher.log"},
        {"", casa + "/.local/state/VELMORA/launcher.log"},
        {"relativa/estado", casa + "/.local/state/VELMORA/launcher.log"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.variable);
        qputenv("XDG_STATE_HOME", caso.variable);
        EXPECT_EQ(Registro::archivoPorDefecto(), caso.archivo);
    }
    qputenv("XDG_STATE_HOME", anterior);
}

// A run against a server that refuses every connection: the log has the start, the settings,
// each failed attempt with its cause and wait, and the failure with its cause.
TEST(Bitacora, IntentosEsperasYElFalloConSuCausa) {
    SoporteTemporal soporte;
    CarpetaTemporal carpeta;
    PuertoCerrado cerrado;
    Registro registro(carpeta.ruta(QStringLiteral("launcher.log")));
    NucleoLauncher nucleo;
    nucleo.estado.config.baseUrl = cerrado.url().toString();
    nucleo.estado.config.limite = 4 << 20;
    RelojPrueba reloj;
    MotorActualizacion motor(nucleo.estado, reloj, nucleo.http);
    const Bitacora bitacora(registro, nucleo, QStringLiteral("--actualizar"));
    // The engine under test runs on the test clock; its events reach the log as the core's do.
    QObject::connect(&motor, &MotorActualizacion::suceso, &nucleo.motor,
                     &MotorActualizacion::suceso);

    esperarTarea(motor.actualizar(Reparar::no));
    registro.vaciar();

    const QStringList lineas = textos(lineasDe(registro.archivo()));
    const QString manifiesto = cerrado.url().toString() + QStringLiteral("manifest_mac.txt");
    const QStringList esperadas = {
        QStringLiteral("VELMORA " VELMORA_VERSION " empieza (--actualizar)"),
        textoAjustes(nucleo),
        QStringLiteral("estado: Buscando actualizaciones…"),
        manifiesto + QStringLiteral(": el intento 1 falló (Conexión rechazada); otro en 3 s"),
        manifiesto + QStringLiteral(": el intento 2 falló (Conexión rechazada); otro en 6 s"),
        manifiesto + QStringLiteral(": el intento 3 falló (Conexión rechazada); otro en 9 s"),
        manifiesto + QStringLiteral(": el intento 4 falló (Conexión rechazada); otro en 12 s"),
        QStringLiteral("estado: No se pudo actualizar — Conexión rechazada"),
    };
    EXPECT_EQ(lineas, esperadas);
    EXPECT_TRUE(textoAjustes(nucleo).contains(QStringLiteral("limite = 4194304")));
}

TEST(Bitacora, LosAjustesNombranCadaAjusteEnVigor) {
    // The line left out paralelas, so a report could not tell a parallel run from a serial one.
    SoporteTemporal soporte;
    NucleoLauncher nucleo;
    Config& config = nucleo.estado.config;
    config.baseUrl = QStringLiteral("https://p.example/parches/");
    config.siteUrl = QStringLiteral("https://w.example/");
    config.manifiesto = QStringLiteral("m.txt");
    config.juego = QStringLiteral("Juego.app");
    config.limite = 3 << 20;
    config.claves = {QStringLiteral("RWa"), QStringLiteral("RWb")};
    config.caducidad = 9;
    config.espejos = {QStringLiteral("https://e1.example/")};
    config.paralelas = 5;
    config.proxy = QStringLiteral("http://10.0.0.8:3128");
    nucleo.http.usarProxy(config.proxy);
    EXPECT_EQ(textoAjustes(nucleo),
              QStringLiteral("ajustes: url = https://p.example/parches/; web = https://w.example/; "
                             "manifiesto = m.txt; juego = Juego.app; limite = 3145728; claves = 2; "
                             "caducidad = 9; espejos = https://e1.example/; paralelas = 5; "
                             "proxy = http://10.0.0.8:3128; datos en ") +
                  ::soporte());
}

TEST(Bitacora, LosAjustesNoLlevanCredenciales) {
    SoporteTemporal soporte;
    NucleoLauncher nucleo;
    nucleo.estado.config.baseUrl = QStringLiteral("https://ana:secreto@p.example/parches/");
    nucleo.estado.config.espejos = {QStringLiteral("https://e1.example/p/"),
                                    QStringLiteral("https://luis:clave@e2.example/")};
    const QString texto = textoAjustes(nucleo);
    EXPECT_FALSE(texto.contains(QStringLiteral("secreto"))) << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("clave@"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("url = https://p.example/parches/")));
    EXPECT_TRUE(texto.contains(
        QStringLiteral("espejos = https://e1.example/p/, https://e2.example/; paralelas")))
        << texto.toStdString();
}

// The proxy of the manifest's request, whoever chose it, without its user name or password.
TEST(Bitacora, LosAjustesNombranElProxySinCredenciales) {
    const QByteArray entornoAntes = qgetenv("http_proxy");
    const QByteArray excepcionesAntes = qgetenv("no_proxy");
    qunsetenv("no_proxy");
    const struct {
        const char* nombre;
        const char* ajuste;
        const char* entorno;
        const char* esperado;
    } casos[] = {
        {"configured", "http://ana:s3creta@10.0.0.8:3128", "", "proxy = http://10.0.0.8:3128;"},
        {"configured over the system's", "http://10.0.0.8:3128", "http://10.0.0.9:8080",
         "proxy = http://10.0.0.8:3128;"},
        {"the system's", "", "http://luis:cl4ve@10.0.0.9:8080",
         "proxy = http://10.0.0.9:8080 (del sistema);"},
        {"none", "", "", "proxy = ninguno;"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        qputenv("http_proxy", caso.entorno);
        SoporteTemporal soporte;
        NucleoLauncher nucleo;
        nucleo.estado.config.baseUrl = QStringLiteral("http://p.example/parches/");
        nucleo.estado.config.proxy = QString::fromUtf8(caso.ajuste);
        nucleo.http.usarProxy(nucleo.estado.config.proxy);
        const QString texto = textoAjustes(nucleo);
        EXPECT_TRUE(texto.contains(QString::fromUtf8(caso.esperado))) << texto.toStdString();
        EXPECT_FALSE(texto.contains(QStringLiteral("s3creta")) ||
                     texto.contains(QStringLiteral("cl4ve")))
            << texto.toStdString();
    }
    qputenv("http_proxy", entornoAntes);
    qputenv("no_proxy", excepcionesAntes);
}

} // namespace
