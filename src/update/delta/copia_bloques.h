#pragma once

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class OrigenBloques;

/// Blocks found in the old file, contiguous there and in the new file.
struct TramoHallado {
    qint64 destino = 0;
    qint64 fuente = 0;
    qint64 largo = 0;
};

/// Copies the stretches the search finds from the old file into the part file while the search
/// goes on, on one thread of its own, so that the disk starts writing the new file before the
/// assembly; the search's threads only queue them. It is best effort: a stretch offered while
/// the queue is full, or still queued when it stops, keeps its old offset and the assembly
/// copies it. A copied block is marked OrigenBloques::enParte once its bytes are in place, so a
/// stretch under way when it stops may be written twice, with the same bytes.
class CopiaBloques {
public:
    CopiaBloques(const QString& viejo, const QString& parte, std::shared_ptr<OrigenBloques> origen,
                 qint64 tamBloque);
    ~CopiaBloques();
    CopiaBloques(const CopiaBloques&) = delete;
    CopiaBloques& operator=(const CopiaBloques&) = delete;

    /// From any thread; never waits.
    void ofrecer(TramoHallado tramo);
    /// Takes no more stretches; the one under way ends on its own, without waiting for it.
    void parar();
    /// Waits for the end of the stretch under way: empty, or the system's reason when the files
    /// could not be opened or a copy failed.
    QString terminar();

private:
    void copiar(const QString& viejo, const QString& parte);

    static constexpr int capacidad = 1024;

    const std::shared_ptr<OrigenBloques> origen_;
    const qint64 tamBloque_;
    TramoHallado cola_[capacidad];
    int primero_ = 0;
    int cuantos_ = 0;
    bool fin_ = false;
    QString error_;
    std::mutex cerrojo_;
    std::condition_variable cambio_;
    std::jthread hilo_;
};
