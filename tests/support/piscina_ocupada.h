#pragma once

#include <QSemaphore>
#include <QThreadPool>

/// Holds the thread pool's one thread while it lives, so that jobs wait their turn as they would
/// behind a disk that does not keep up.
class PiscinaOcupada {
public:
    PiscinaOcupada() : maximo_(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] {
            empezado_.release();
            soltar_.acquire();
        });
        empezado_.acquire();
    }
    PiscinaOcupada(const PiscinaOcupada&) = delete;
    PiscinaOcupada& operator=(const PiscinaOcupada&) = delete;
    ~PiscinaOcupada() {
        soltar();
        QThreadPool::globalInstance()->setMaxThreadCount(maximo_);
    }
    void soltar() {
        if (!suelta_)
            soltar_.release();
        suelta_ = true;
    }

private:
    const int maximo_;
    QSemaphore empezado_;
    QSemaphore soltar_;
    bool suelta_ = false;
};
