#include "base/procesos.h"

#include <libproc.h>
#include <vector>

// Only the list of running programs is written for macOS so far; docs/macos.md says what the
// channel and process calls must do there.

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
