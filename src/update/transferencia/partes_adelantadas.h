#pragma once

#include "update/manifiesto.h"
#include "update/transferencia/archivo_parte.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <unordered_map>

class QRunnable;

/// Part files started ahead on Qt's thread pool, so that a transfer finds its part file open
/// when its answer comes: creating a file is a sixth of the event loop's work per small file.
/// Only for part files known not to exist (in a folder the download phase made), asked for in
/// the order they were queued. At most `adelanto` wait open at once; one job on the pool starts
/// them and stops when the queue is empty or enough wait. Lives on the event loop's thread;
/// at its destruction it waits for the job, and the part files started and never taken are
/// removed.
class PartesAdelantadas {
public:
    static constexpr qsizetype adelanto = 32;

    PartesAdelantadas() = default;
    PartesAdelantadas(const PartesAdelantadas&) = delete;
    PartesAdelantadas& operator=(const PartesAdelantadas&) = delete;
    ~PartesAdelantadas();

    /// Queues the part file of an entry to be started for it (empezarParte).
    void adelantar(QString parte, Entrada entrada);
    /// The part file of the entry, open at its empty end: the one started ahead, else started
    /// now. Throws the ErrorLocal of starting it.
    ArchivoParte tomar(const QString& parte, const Entrada& entrada);

private:
    /// A part file's place, made by the event loop's thread when it is queued (memory freed by
    /// another thread than its taker waits for that thread's allocator lock).
    struct Lista {
        Entrada entrada;
        ArchivoParte archivo;
        std::exception_ptr error;
        bool empezada = false;
    };
    /// A place in listas_, its part file's name and what it holds.
    struct Pedido {
        const QString* parte;
        Lista* lista;
    };

    /// Starts the job when it does not run, something is queued and room is left; with the
    /// mutex held.
    void arrancar();
    void trabajar();

    std::mutex mutex_;
    std::condition_variable cambio_;
    std::deque<Pedido> cola_;
    std::unordered_map<QString, Lista> listas_;
    /// Part files started and not taken.
    qsizetype empezadas_ = 0;
    /// The part file the job is starting now, with the mutex let go.
    QString enCurso_;
    bool corriendo_ = false;
    bool cancelado_ = false;
    QRunnable* pendiente_ = nullptr;
};
