#pragma once

#include <QSemaphore>
#include <QThreadPool>

/// Holds a thread pool's one thread (Qt's shared pool unless told) while it lives, so that jobs
/// wait their turn as they would behind a disk that does not keep up.
class PiscinaOcupada {
public:
    explicit PiscinaOcupada(QThreadPool& piscina = *QThreadPool::globalInstance())
        : piscina_(piscina), maximo_(piscina.maxThreadCount()) {
        piscina_.setMaxThreadCount(1);
        piscina_.start([this] {
            empezado_.release();
            soltar_.acquire();
            terminado_.release();
        });
        empezado_.acquire();
    }
    PiscinaOcupada(const PiscinaOcupada&) = delete;
    PiscinaOcupada& operator=(const PiscinaOcupada&) = delete;
    // The job may not have reached its wait yet: the semaphores live until it has left them.
    ~PiscinaOcupada() {
        soltar();
        terminado_.acquire();
        piscina_.setMaxThreadCount(maximo_);
    }
    void soltar() {
        if (!suelta_)
            soltar_.release();
        suelta_ = true;
    }

private:
    QThreadPool& piscina_;
    const int maximo_;
    QSemaphore empezado_;
    QSemaphore soltar_;
    QSemaphore terminado_;
    bool suelta_ = false;
};
