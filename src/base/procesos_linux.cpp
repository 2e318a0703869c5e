#include "base/procesos.h"

#include <QByteArrayList>
#include <QFile>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

QStringList ejecutablesEnMarcha() {
    // /proc/PID/exe names the file the process runs; reading it is refused for other users'
    // processes, and fails for one that has ended (a zombie no longer has one). Read through the
    // folder's own descriptor: a desktop runs hundreds of processes.
    static const QString sufijoBorrado = QStringLiteral(" (deleted)");
    QStringList ejecutables;
    DIR* const carpeta = ::opendir("/proc");
    if (!carpeta)
        return ejecutables;
    while (const dirent* entrada = ::readdir(carpeta)) {
        if (entrada->d_type != DT_DIR ||
            !std::isdigit(static_cast<unsigned char>(entrada->d_name[0])))
            continue;
        char enlace[sizeof entrada->d_name + 8];
        std::snprintf(enlace, sizeof enlace, "%s/exe", entrada->d_name);
        char ruta[PATH_MAX];
        const ssize_t largo = ::readlinkat(::dirfd(carpeta), enlace, ruta, sizeof ruta);
        if (largo <= 0 || size_t(largo) >= sizeof ruta)
            continue;
        QString ejecutable = QString::fromLocal8Bit(ruta, largo);
        // The file was replaced or removed under the running process.
        if (ejecutable.endsWith(sufijoBorrado))
            ejecutable.chop(sufijoBorrado.size());
        ejecutables.append(ejecutable);
    }
    ::closedir(carpeta);
    return ejecutables;
}

int abrirParCanales(int& propio, int& ajeno) {
    int par[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0)
        return errno;
    propio = par[0];
    ajeno = par[1];
    return 0;
}

void cerrarCanal(int canal) {
    ::close(canal);
}

bool enviarPorCanal(int canal, QByteArrayView bytes) {
    // MSG_NOSIGNAL: an end that is already closed must not raise SIGPIPE in this process.
    return ::send(canal, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

std::optional<QByteArray> recibirDeCanal(int canal, qint64 maximo) {
    QByteArray bytes(maximo, Qt::Uninitialized);
    const ssize_t n = ::recv(canal, bytes.data(), size_t(maximo), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return std::nullopt;
    // Zero means the other end closed, a negative n a failure; both give an empty array. maximo
    // must be positive for that meaning to hold.
    bytes.truncate(n < 0 ? 0 : n);
    return bytes;
}

bool adoptarCanalHeredado(int numero) {
    struct stat datos {};
    if (numero < 0 || ::fstat(numero, &datos) != 0 || !S_ISSOCK(datos.st_mode))
        return false;
    ::fcntl(numero, F_SETFD, FD_CLOEXEC);
    return true;
}

namespace {

// The pointers lead into the buffers of textos, which must outlive the list and stay unchanged.
// posix_spawn finds the end by the null.
std::vector<char*> punteros(QByteArrayList& textos) {
    std::vector<char*> lista;
    lista.reserve(size_t(textos.size()) + 1);
    for (QByteArray& texto : textos)
        lista.push_back(texto.data());
    lista.push_back(nullptr);
    return lista;
}

QByteArrayList entornoCon(const char* variable, int canal) {
    const QByteArray prefijo = QByteArray(variable) + '=';
    QByteArrayList entorno;
    for (char** una = environ; *una; ++una) {
        // Any earlier value of the variable is dropped. The equals sign in the prefix protects
        // longer names: with variable CANAL and channel 7, CANAL=3 gives way to CANAL=7 and
        // CANAL2=x stays.
        if (!QByteArray(*una).startsWith(prefijo))
            entorno.append(*una);
    }
    entorno.append(prefijo + QByteArray::number(canal));
    return entorno;
}

// The process group whose end esperarProceso is waiting for, with signals passed on.
std::atomic<pid_t> grupoEnEspera{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

extern "C" void reenviarSenal(int senal) {
    // Group 0 must not reach kill, which would then signal this process's own group.
    if (const pid_t grupo = grupoEnEspera.load(); grupo > 0)
        ::kill(-grupo, senal);
}

// A terminal's Ctrl+C reaches only the foreground group; the child is in another, so it has to be
// passed on.
constexpr int senalesReenviadas[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::optional<FinProceso> recoger(pid_t pid) {
    int estado = 0;
    pid_t respuesta;
    do {
        // Without options waitpid reports only a process that ended, so one that did not exit was
        // ended by a signal. A forwarded signal can interrupt the wait, hence the retry.
        respuesta = ::waitpid(pid, &estado, 0);
    } while (respuesta < 0 && errno == EINTR);
    if (respuesta != pid)
        return std::nullopt;
    if (WIFEXITED(estado))
        return FinProceso{WEXITSTATUS(estado), 0, false};
    // SIGTERM gives estado() 143 with detenido false; SIGKILL gives 137 with detenido true,
    // whoever sent it.
    return FinProceso{std::nullopt, WTERMSIG(estado), WTERMSIG(estado) == SIGKILL};
}

} // namespace

int lanzarConCanal(const QString& programa, const QStringList& argumentos, const char* variable,
                   int canal, qint64& pid) {
    QByteArrayList argv{QFile::encodeName(programa)};
    for (const QString& argumento : argumentos)
        argv.append(argumento.toLocal8Bit());
    QByteArrayList entorno = entornoCon(variable, canal);
    std::vector<char*> listaArgv = punteros(argv);
    std::vector<char*> listaEntorno = punteros(entorno);

    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // With both numbers equal, dup2 clears close-on-exec (glibc 2.29 and later): only the new
    // process inherits the channel.
    posix_spawn_file_actions_adddup2(&acciones, canal, canal);
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
    // Zero makes the child the leader of a new group numbered like its pid.
    posix_spawnattr_setpgroup(&atributos, 0);
    pid_t nuevo = -1;
    // The new process writes to the same output: what this one printed goes out first.
    std::fflush(nullptr);
    const int error = ::posix_spawn(&nuevo, argv.front().constData(), &acciones, &atributos,
                                    listaArgv.data(), listaEntorno.data());
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acciones);
    if (error == 0)
        pid = nuevo;
    return error;
}

// The minus sign addresses the group. grupo must be above 1: 0 would mean this process's own
// group, and 1 every process it may signal.
void detenerGrupo(qint64 grupo) {
    ::kill(-pid_t(grupo), SIGKILL);
}

std::optional<FinProceso> esperarProceso(qint64 pid, Senales senales) {
    if (senales == Senales::propias)
        return recoger(pid_t(pid));
    // The group is stored before the handlers go in, so the first signal caught already has a
    // destination. There is a single slot, so only one forwarding wait may run at a time.
    grupoEnEspera.store(pid_t(pid));
    struct sigaction accion {};
    accion.sa_handler = reenviarSenal;
    sigemptyset(&accion.sa_mask);
    struct sigaction antes[std::size(senalesReenviadas)];
    for (size_t i = 0; i < std::size(senalesReenviadas); ++i)
        ::sigaction(senalesReenviadas[i], &accion, &antes[i]);
    const std::optional<FinProceso> fin = recoger(pid_t(pid));
    // The previous handlers return before the slot is cleared; in the other order a signal
    // arriving in between would be caught and lost.
    for (size_t i = 0; i < std::size(senalesReenviadas); ++i)
        ::sigaction(senalesReenviadas[i], &antes[i], nullptr);
    grupoEnEspera.store(0);
    return fin;
}
