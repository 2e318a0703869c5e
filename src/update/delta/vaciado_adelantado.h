#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

/// Flushes a file being written to the disk now and then, on a thread of its own, so that the
/// flush before its move finds little left: a disk whose cache keeps what it was given until a
/// flush (a virtual machine's) writes it meanwhile, not all of it at the end. Only an advance:
/// a failure here is met again by the flush that decides, and left to it.
class VaciadoAdelantado {
public:
    explicit VaciadoAdelantado(const QString& ruta);
    ~VaciadoAdelantado();
    VaciadoAdelantado(const VaciadoAdelantado&) = delete;
    VaciadoAdelantado& operator=(const VaciadoAdelantado&) = delete;

    /// Bytes written since the last call: a flush follows once enough have gathered. Never
    /// waits for the disk.
    void escritos(qint64 bytes);

private:
    void vaciar(const QString& ruta);

    qint64 pendientes_ = 0;
    bool fin_ = false;
    std::mutex cerrojo_;
    std::condition_variable cambio_;
    std::jthread hilo_;
};
