#include "update/relevo/relevo.h"

#include "base/plataforma.h"
#include "update/relevo/aviso_relevo.h"

#include <QByteArrayList>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::vector<char*> punteros(QByteArrayList& textos) {
    std::vector<char*> lista;
    lista.reserve(size_t(textos.size()) + 1);
    for (QByteArray& texto : textos)
        lista.push_back(texto.data());
    lista.push_back(nullptr);
    return lista;
}

QByteArrayList entornoCon(int canal) {
    const QByteArray prefijo = QByteArray(variableRelevo) + '=';
    QByteArrayList entorno;
    for (char** variable = environ; *variable; ++variable) {
        if (!QByteArray(*variable).startsWith(prefijo))
            entorno.append(*variable);
    }
    entorno.append(prefijo + QByteArray::number(canal));
    return entorno;
}

Veredicto fallidoAlArrancar(int error) {
    // Lack of processes or memory says nothing about the build; every other failure of the
    // exec does (wrong format or architecture, missing interpreter, no execute permission).
    if (error == EAGAIN || error == ENOMEM)
        return {Veredicto::Tipo::sinProbar,
                QStringLiteral("no se pudo arrancar (%1)").arg(descripcionErrno(error))};
    const QString motivo = error == ENOEXEC ? QStringLiteral("no es un programa para este equipo")
                                            : descripcionErrno(error);
    return {Veredicto::Tipo::rechazada, QStringLiteral("no se puede ejecutar (%1)").arg(motivo)};
}

// The process group of the instance whose end the headless launcher is waiting for.
std::atomic<pid_t> grupoEnEspera{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

extern "C" void reenviarSenal(int senal) {
    if (const pid_t grupo = grupoEnEspera.load(); grupo > 0)
        ::kill(-grupo, senal);
}

constexpr int senalesReenviadas[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class RelevoProceso final : public Relevo {
public:
    RelevoProceso(const QString& programa, const QStringList& argumentos) {
        int par[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) {
            const int error = errno;
            alArrancar_ = {Veredicto::Tipo::sinProbar,
                           QStringLiteral("no se pudo arrancar (%1)").arg(descripcionErrno(error))};
            return;
        }
        canal_ = par[0];
        const int error = lanzar(programa, argumentos, par[1]);
        ::close(par[1]);
        if (error != 0) {
            alArrancar_ = fallidoAlArrancar(error);
            cerrarCanal();
        }
    }

    // One that proved itself is left running: a closed channel also tells it to go on.
    ~RelevoProceso() override {
        if (!vive_)
            detener();
        cerrarCanal();
    }

    QCoro::Task<Veredicto> esperarVida(Reloj& reloj, Milisegundos plazo) override {
        if (alArrancar_)
            co_return *alArrancar_;
        EsperaPalabra espera(canal_, palabraVivo, reloj, plazo);
        const EsperaPalabra::Resultado resultado = co_await espera.resultado();
        if (resultado == EsperaPalabra::Resultado::dicha) {
            vive_ = true;
            co_return Veredicto{Veredicto::Tipo::vive, {}};
        }
        const bool enSilencio = resultado == EsperaPalabra::Resultado::silencio;
        detener();
        co_return Veredicto{
            Veredicto::Tipo::rechazada,
            enSilencio ? QStringLiteral("no respondió en %1 s")
                             .arg(std::chrono::duration_cast<std::chrono::seconds>(plazo).count())
                       : causaDelFin()};
    }

    void detener() override {
        if (pid_ <= 0)
            return;
        // The whole group: a script's own children go with it.
        ::kill(-pid_, SIGKILL);
        detenido_ = true;
        recoger();
        cerrarCanal();
    }

    void ceder() override {
        if (canal_ >= 0)
            decirPalabra(canal_, palabraSigue);
        cerrarCanal();
    }

    int esperarFin() override {
        if (pid_ > 0) {
            // The new instance runs in a process group of its own, which the terminal's and a
            // supervisor's signals do not reach.
            grupoEnEspera.store(pid_);
            struct sigaction accion {};
            accion.sa_handler = reenviarSenal;
            sigemptyset(&accion.sa_mask);
            struct sigaction antes[std::size(senalesReenviadas)];
            for (size_t i = 0; i < std::size(senalesReenviadas); ++i)
                ::sigaction(senalesReenviadas[i], &accion, &antes[i]);
            recoger();
            for (size_t i = 0; i < std::size(senalesReenviadas); ++i)
                ::sigaction(senalesReenviadas[i], &antes[i], nullptr);
            grupoEnEspera.store(0);
        }
        if (!estado_)
            return 1;
        return WIFEXITED(*estado_) ? WEXITSTATUS(*estado_) : 128 + WTERMSIG(*estado_);
    }

private:
    int lanzar(const QString& programa, const QStringList& argumentos, int canalHijo) {
        QByteArrayList argv{QFile::encodeName(programa)};
        for (const QString& argumento : argumentos)
            argv.append(argumento.toLocal8Bit());
        QByteArrayList entorno = entornoCon(canalHijo);
        std::vector<char*> listaArgv = punteros(argv);
        std::vector<char*> listaEntorno = punteros(entorno);

        posix_spawn_file_actions_t acciones;
        posix_spawn_file_actions_init(&acciones);
        // With both numbers equal, dup2 clears close-on-exec (glibc 2.29 and later): only the
        // new instance inherits its end.
        posix_spawn_file_actions_adddup2(&acciones, canalHijo, canalHijo);
        posix_spawnattr_t atributos;
        posix_spawnattr_init(&atributos);
        posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&atributos, 0);
        pid_t pid = -1;
        // The new instance writes to the same output: what this one printed goes out first.
        std::fflush(nullptr);
        const int error = ::posix_spawn(&pid, argv.front().constData(), &acciones, &atributos,
                                        listaArgv.data(), listaEntorno.data());
        posix_spawnattr_destroy(&atributos);
        posix_spawn_file_actions_destroy(&acciones);
        if (error == 0)
            pid_ = pid;
        return error;
    }

    void recoger() {
        int estado = 0;
        pid_t respuesta;
        do {
            respuesta = ::waitpid(pid_, &estado, 0);
        } while (respuesta < 0 && errno == EINTR);
        if (respuesta == pid_)
            estado_ = estado;
        pid_ = -1;
    }

    QString causaDelFin() const {
        if (!estado_)
            return QStringLiteral("terminó al arrancar");
        if (WIFEXITED(*estado_))
            return QStringLiteral("terminó al arrancar (estado %1)").arg(WEXITSTATUS(*estado_));
        // It closed the channel and went on: the kill that ended it was ours.
        if (detenido_ && WTERMSIG(*estado_) == SIGKILL)
            return QStringLiteral("cerró el aviso sin responder");
        return QStringLiteral("se cerró al arrancar (señal %1)").arg(WTERMSIG(*estado_));
    }

    void cerrarCanal() {
        if (canal_ >= 0)
            ::close(canal_);
        canal_ = -1;
    }

    pid_t pid_ = -1;
    int canal_ = -1;
    std::optional<Veredicto> alArrancar_;
    std::optional<int> estado_;
    bool detenido_ = false;
    bool vive_ = false;
};

} // namespace

std::unique_ptr<Relevo> iniciarRelevo(const QString& programa, const QStringList& argumentos) {
    return std::make_unique<RelevoProceso>(programa, argumentos);
}
