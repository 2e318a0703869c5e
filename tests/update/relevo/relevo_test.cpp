// The trial of a new launcher instance: the word on the inherited channel, its time limit, and
// real programs started as new instances.

#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "support/esperas.h"
#include "support/reloj_prueba.h"
#include "update/relevo/aviso_relevo.h"
#include "update/relevo/relevo.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Two connected stream sockets, one for each side of the channel. A test may close an end early,
// and the destructor closes what is left. Close-on-exec keeps both ends out of programs started
// meanwhile.
struct ParDeCanales {
    ParDeCanales() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
    ~ParDeCanales() {
        cerrar(0);
        cerrar(1);
    }
    void cerrar(int lado) {
        if (fd[lado] >= 0)
            ::close(fd[lado]);
        // The -1 turns a second call into a no-op. Without it the destructor would close the
        // number again, which by then may belong to another open file.
        fd[lado] = -1;
    }
    int fd[2] = {-1, -1};
};

// A zombie counts as gone: where nothing reaps orphans, a stopped child's child stays one.
bool procesoVivo(pid_t pid) {
    QFile estado(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!estado.open(QIODevice::ReadOnly))
        return false;
    const QByteArray linea = estado.readAll();
    // The state letter follows the command name in parentheses, and that name may itself contain a
    // parenthesis, hence the search from the end. In "42 (sleep) S 1" fin is 9 and the letter is
    // at 11. An empty read, with no parenthesis at all, counts as gone.
    const qsizetype fin = linea.lastIndexOf(')');
    return fin < 0 || linea.mid(fin + 2, 1) != "Z";
}

// The test clock is not advanced here, so the time limit cannot decide either case; only the bytes
// or the close can.
TEST(EsperaPalabra, LaPalabraElCierreOElPlazoDeciden) {
    const struct {
        const char* caso;
        std::function<void(ParDeCanales&)> otroLado;
        EsperaPalabra::Resultado resultado;
    } casos[] = {
        {"the word in two pieces after other bytes",
         [](ParDeCanales& par) {
             // A stream keeps no message boundaries: "hola\nvi" and "vo\n" join into
             // "hola\nvivo\n", and the word has to be recognised after the unrelated line.
             decirPalabra(par.fd[1], "hola\nvi");
             decirPalabra(par.fd[1], "vo\n");
         },
         EsperaPalabra::Resultado::dicha},
        {"the other end closes after a wrong word",
         [](ParDeCanales& par) {
             // A wrong word does not settle the wait by itself. The result is cerrado, which comes
             // from the close that follows.
             decirPalabra(par.fd[1], "muerto\n");
             par.cerrar(1);
         },
         EsperaPalabra::Resultado::cerrado},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        ParDeCanales par;
        RelojPrueba reloj;
        EsperaPalabra espera(par.fd[0], palabraVivo, reloj, plazoRelevo);
        caso.otroLado(par);
        EXPECT_EQ(esperarTarea(espera.resultado()), caso.resultado);
    }
}

TEST(EsperaPalabra, ElSilencioSeDaPorRespuestaALos30Segundos) {
    ParDeCanales par;
    RelojPrueba reloj;
    EsperaPalabra espera(par.fd[0], palabraVivo, reloj, plazoRelevo);
    int resueltas = 0;
    QObject::connect(&espera, &EsperaPalabra::resuelta, [&resueltas] { ++resueltas; });

    // 29,999 ms is one short of the 30,000 ms limit. Running the event loop before the check gives
    // an expiry that came too early the chance to show itself.
    reloj.avanzar(29'999ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(resueltas, 0);
    reloj.avanzar(1ms);

    // No events are processed after the last millisecond, so the signal must come out while the
    // clock advances, and exactly once. The result can still be awaited afterwards.
    EXPECT_EQ(resueltas, 1);
    EXPECT_EQ(esperarTarea(espera.resultado()), EsperaPalabra::Resultado::silencio);
}

TEST(AnunciarVida, DiceVivoEsperaAlViejoYNoDejaElCanalAHerederos) {
    ParDeCanales par;
    // The new instance learns its channel from this variable, which holds the descriptor's number
    // in decimal.
    qputenv(variableRelevo, QByteArray::number(par.fd[1]));
    RelojPrueba reloj;
    bool terminado = false;
    bool trasRelevo = false;
    // Started without waiting for it: the task ends only after the test has answered from the
    // other end, so waiting here would never finish.
    QCoro::connect(anunciarVida(reloj), qApp, [&](bool relevo) {
        terminado = true;
        trasRelevo = relevo;
    });

    QByteArray leido;
    ASSERT_TRUE(esperarHasta(
        [&] {
            char bloque[16];
            // With nothing to read, recv returns -1 at once and the line below appends zero bytes.
            // The polling goes on until the five bytes of "vivo\n" are in.
            const ssize_t n = ::recv(par.fd[0], bloque, sizeof bloque, MSG_DONTWAIT);
            leido.append(bloque, std::max<ssize_t>(n, 0));
            return leido.size() >= 5;
        },
        10s));
    EXPECT_EQ(leido, palabraVivo);
    EXPECT_FALSE(qEnvironmentVariableIsSet(variableRelevo));
    QCoreApplication::processEvents();
    EXPECT_FALSE(terminado) << "it went on before the old launcher let go";

    decirPalabra(par.fd[0], palabraSigue);
    EXPECT_TRUE(esperarHasta([&] { return terminado; }, 10s));
    EXPECT_TRUE(trasRelevo);
    EXPECT_EQ(::fcntl(par.fd[1], F_GETFD), -1) << "the channel stays open";
    // anunciarVida has already closed this end, so the pair must forget the number or its
    // destructor would close it a second time.
    par.fd[1] = -1;
}

TEST(AnunciarVida, UnViejoMuertoAntesDeLaPruebaTambienAcabaElRelevo) {
    // Its previous executable was then kept for good: nobody was left to delete it.
    ParDeCanales par;
    // With the old launcher's end closed beforehand, there is nobody to send the word to go on.
    // That still counts as a finished handover, so the answer is true.
    par.cerrar(0);
    qputenv(variableRelevo, QByteArray::number(par.fd[1]));
    RelojPrueba reloj;

    EXPECT_TRUE(esperarTarea(anunciarVida(reloj)));
    EXPECT_TRUE(reloj.esperas().empty());
    par.fd[1] = -1;
}

TEST(AnunciarVida, UnaVariableQueNoNombraUnCanalNoSeToca) {
    CarpetaTemporal carpeta;
    const QString ruta = carpeta.escribir(QStringLiteral("archivo"), "");
    const int archivo = ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(archivo, 0);
    // The first value is an open descriptor that is not a socket, the second is not a number. Both
    // must give false, write nothing to the file and still remove the variable.
    for (const QByteArray& valor : {QByteArray::number(archivo), QByteArray("nada")}) {
        SCOPED_TRACE(valor.toStdString());
        qputenv(variableRelevo, valor);
        RelojPrueba reloj;

        EXPECT_FALSE(esperarTarea(anunciarVida(reloj)));

        EXPECT_EQ(carpeta.leer(QStringLiteral("archivo")), QByteArray());
        EXPECT_FALSE(qEnvironmentVariableIsSet(variableRelevo));
    }
    ::close(archivo);
}

// Real programs in the place of the new launcher.
class Relevos : public testing::Test {
protected:
    // Every program goes to the same path, so a later call replaces the earlier one. The owner's
    // execute permission is needed to start it.
    QString programa(const QByteArray& contenido) {
        const QString ruta = carpeta.escribir(QStringLiteral("VELMORA"), contenido);
        QFile::setPermissions(ruta, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
        return ruta;
    }
    /// The number a script wrote on a line of its own, once the line is complete.
    pid_t leerPid(const QString& nombre) {
        const QByteArray texto = carpeta.leer(nombre);
        // The shell creates the file before echo fills it, so an early read may find it empty.
        // Zero then means "not yet", and callers poll until the number is positive.
        return texto.endsWith('\n') ? texto.trimmed().toInt() : 0;
    }

    CarpetaTemporal carpeta;
    RelojPrueba reloj;
    // $$ is the script's own pid and stays valid after exec, so the file still names the process
    // once it has become sleep. The text uses carpeta, which must therefore be declared above.
    const QByteArray marcas = "echo $$ > '" + QFile::encodeName(carpeta.ruta("pid")) + "'\n";
};

TEST_F(Relevos, UnoQueRespondePasaLasOrdenesYDevuelveSuEstado) {
    const QString salida = carpeta.ruta(QStringLiteral("salida"));
    // Bash is named because the channel's number comes from a variable and may have several
    // digits, while a plain sh need only accept one digit in a redirection.
    const QString ruta = programa("#!/bin/bash\n" + marcas +
                                  "printf 'vivo\\n' >&$VELMORA_RELEVO\n"
                                  "read -r palabra <&$VELMORA_RELEVO\n"
                                  "printf '%s %s\\n' \"$palabra\" \"$*\" > '" +
                                  QFile::encodeName(salida) + "'\nexit 7\n");

    std::unique_ptr<Relevo> relevo = iniciarRelevo(ruta, {QStringLiteral("--actualizar")});
    const Veredicto veredicto = esperarTarea(relevo->esperarVida(reloj, plazoRelevo));
    ASSERT_EQ(veredicto.tipo, Veredicto::Tipo::vive) << veredicto.causa.toStdString();
    // The script is held in its read until this sends "sigue", so it has to come before
    // esperarFin.
    relevo->ceder();

    EXPECT_EQ(relevo->esperarFin(), 7);
    EXPECT_EQ(carpeta.leer(QStringLiteral("salida")), "sigue --actualizar\n");
    EXPECT_TRUE(reloj.esperas().empty());
}

// The process's own catcher of a signal, as the kernel reports it.
bool senalAtrapada(int senal) {
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& linea : estado.readAll().split('\n')) {
        // The mask is hexadecimal, with signal n at bit n - 1. SIGTERM is 15, so a caught one sets
        // bit 14, or 0x4000. mid(7) drops the label.
        if (linea.startsWith("SigCgt:"))
            return (linea.mid(7).trimmed().toULongLong(nullptr, 16) >> (senal - 1)) & 1;
    }
    return false;
}

TEST_F(Relevos, MientrasSeEsperaSuFinLasSenalesDeTerminarLeLlegan) {
    // exec puts sleep in the script's own process, so the signal passed on ends that process
    // directly and not a shell waiting for a child.
    const QString ruta = programa("#!/bin/bash\nprintf 'vivo\\n' >&$VELMORA_RELEVO\n"
                                  "read -r palabra <&$VELMORA_RELEVO\nexec sleep 1000\n");
    std::unique_ptr<Relevo> relevo = iniciarRelevo(ruta, {});
    ASSERT_EQ(esperarTarea(relevo->esperarVida(reloj, plazoRelevo)).tipo, Veredicto::Tipo::vive);
    relevo->ceder();
    // Nothing may catch SIGTERM yet, because the supervisor takes the appearance of a catcher as
    // the sign that esperarFin is waiting.
    ASSERT_FALSE(senalAtrapada(SIGTERM));

    // A supervisor ends the waiting launcher once it is waiting (or after ten seconds, when
    // nothing would catch the signal and it ends this test program instead).
    std::thread supervisor([] {
        for (int i = 0; i < 2000 && !senalAtrapada(SIGTERM); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(::getpid(), SIGTERM);
    });
    const int fin = relevo->esperarFin();
    supervisor.join();

    // A death by signal is reported the way shells do it: 128 + 15 = 143.
    EXPECT_EQ(fin, 128 + SIGTERM);
    EXPECT_FALSE(senalAtrapada(SIGTERM)) << "the waiting launcher's own handling stays changed";
}

TEST_F(Relevos, LosQueNoArrancanSeRechazanYNoQuedaNadaEnMarcha) {
    QByteArray aleatorio(64 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < aleatorio.size(); ++i)
        aleatorio[i] = char((i * 2654435761u) >> 13);
    // The bytes come from a formula, so each run gets the same ones. These two make sure the start
    // is neither an ELF header nor "#!", and the kernel refuses to run it.
    aleatorio[0] = 0x7f;
    aleatorio[1] = 0;
    // The first two never run, so they write no pid. The next two end by themselves, while the
    // last closes its channel and would sleep on, so the rejection itself has to stop it.
    const struct {
        const char* caso;
        QByteArray contenido;
        QString causa;
    } casos[] = {
        {"random bytes", aleatorio,
         QStringLiteral("no se puede ejecutar (no es un programa para este equipo)")},
        {"a missing interpreter", "#!/no/existe/sh\n",
         QStringLiteral(
             "no se puede ejecutar (No hay ningún fichero o directorio con ese nombre)")},
        {"a script that exits at once", "#!/bin/sh\n" + marcas + "exit 3\n",
         QStringLiteral("terminó al arrancar (estado 3)")},
        {"a crash", "#!/bin/sh\n" + marcas + "ulimit -c 0\nkill -SEGV $$\n",
         QStringLiteral("se cerró al arrancar (señal 11)")},
        {"a script that closes the channel and goes on",
         "#!/bin/bash\n" + marcas + "exec {VELMORA_RELEVO}>&-\nexec sleep 1000\n",
         QStringLiteral("cerró el aviso sin responder")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Without this, a program that ends before writing its pid would be judged by the process
        // of an earlier case.
        QFile::remove(carpeta.ruta(QStringLiteral("pid")));

        std::unique_ptr<Relevo> relevo = iniciarRelevo(programa(caso.contenido), {});
        const Veredicto veredicto = esperarTarea(relevo->esperarVida(reloj, plazoRelevo));

        EXPECT_EQ(veredicto.tipo, Veredicto::Tipo::rechazada);
        EXPECT_EQ(veredicto.causa, caso.causa);
        if (const pid_t pid = leerPid(QStringLiteral("pid")); pid > 0) {
            EXPECT_FALSE(procesoVivo(pid));
        }
        EXPECT_TRUE(reloj.esperas().empty());
    }
}

TEST_F(Relevos, UnoQueCallaSeDetieneConTodoLoQueArrancoAlAgotarseElPlazo) {
    // The child's pid is written before the script's own, so once "pid" is complete "hijo" is too
    // and can be read without polling.
    const QString ruta =
        programa("#!/bin/sh\nsleep 1000 &\necho $! > '" + QFile::encodeName(carpeta.ruta("hijo")) +
                 "'\n" + marcas + "wait\n");
    std::unique_ptr<Relevo> relevo = iniciarRelevo(ruta, {});
    std::optional<Veredicto> veredicto;
    QCoro::connect(relevo->esperarVida(reloj, plazoRelevo), qApp,
                   [&veredicto](Veredicto v) { veredicto = v; });
    ASSERT_TRUE(esperarHasta([&] { return leerPid(QStringLiteral("pid")) > 0; }, 10s));
    const pid_t pid = leerPid(QStringLiteral("pid"));
    const pid_t hijo = leerPid(QStringLiteral("hijo"));
    ASSERT_GT(hijo, 0);
    ASSERT_TRUE(procesoVivo(hijo));

    reloj.avanzar(29'999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(veredicto.has_value());
    reloj.avanzar(1ms);
    // The limit runs on the test clock, but stopping the processes takes real time, hence the
    // poll.
    ASSERT_TRUE(esperarHasta([&] { return veredicto.has_value(); }, 10s));

    EXPECT_EQ(veredicto->tipo, Veredicto::Tipo::rechazada);
    EXPECT_EQ(veredicto->causa, QStringLiteral("no respondió en 30 s"));
    EXPECT_FALSE(procesoVivo(pid));
    // The script can be checked at once, but its child is a grandchild of this process, which does
    // not reap it, so its end may show a little later.
    EXPECT_TRUE(esperarHasta([&] { return !procesoVivo(hijo); }, 10s)) << "its child still runs";
}

TEST_F(Relevos, SoltarUnoSinProbarLoDetiene) {
    const QString ruta = programa("#!/bin/sh\n" + marcas + "exec sleep 1000\n");
    auto relevo = iniciarRelevo(ruta, {});
    ASSERT_TRUE(esperarHasta([&] { return leerPid(QStringLiteral("pid")) > 0; }, 10s));
    const pid_t pid = leerPid(QStringLiteral("pid"));

    // Destroying a Relevo that was never awaited nor let go on must stop its program before reset
    // returns: the check below does not poll.
    relevo.reset();

    EXPECT_FALSE(procesoVivo(pid));
}

} // namespace
