#include "base/procesos.h"

#include <QDir>

#ifdef __APPLE__
#include <libproc.h>
#include <vector>
#else
#include <climits>
#include <unistd.h>
#endif

#ifdef __APPLE__

QStringList ejecutablesEnMarcha() {
    QStringList ejecutables;
    const int cuantos = proc_listallpids(nullptr, 0);
    if (cuantos <= 0)
        return ejecutables;
    // Room for processes started between the two calls.
    std::vector<pid_t> pids(size_t(cuantos) + 64);
    const int leidos = proc_listallpids(pids.data(), int(pids.size() * sizeof(pid_t)));
    for (int i = 0; i < leidos; ++i) {
        char ruta[PROC_PIDPATHINFO_MAXSIZE];
        if (proc_pidpath(pids[size_t(i)], ruta, sizeof ruta) > 0)
            ejecutables.append(QString::fromUtf8(ruta));
    }
    return ejecutables;
}

#else

QStringList ejecutablesEnMarcha() {
    // /proc/PID/exe names the file the process runs; reading it is refused for other users'
    // processes, and fails for one that has ended (a zombie no longer has one).
    static const QString sufijoBorrado = QStringLiteral(" (deleted)");
    QStringList ejecutables;
    const QStringList procesos = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& proceso : procesos) {
        if (proceso.isEmpty() || !proceso.front().isDigit())
            continue;
        const QByteArray enlace = QStringLiteral("/proc/%1/exe").arg(proceso).toLocal8Bit();
        char ruta[PATH_MAX];
        const ssize_t largo = ::readlink(enlace.constData(), ruta, sizeof ruta);
        if (largo <= 0 || size_t(largo) >= sizeof ruta)
            continue;
        QString ejecutable = QString::fromLocal8Bit(ruta, largo);
        // The file was replaced or removed under the running process.
        if (ejecutable.endsWith(sufijoBorrado))
            ejecutable.chop(sufijoBorrado.size());
        ejecutables.append(ejecutable);
    }
    return ejecutables;
}

#endif
