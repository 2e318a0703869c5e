#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

using Milisegundos = std::chrono::milliseconds;

/// A repeating timer of a Reloj; it stops when destroyed.
class Latido {
public:
    virtual ~Latido() = default;
};

/// The one source of time of the update engine: every pause, countdown and stall check goes
/// through it, so that tests can run them without waiting.
class Reloj {
public:
    virtual ~Reloj() = default;

    /// Monotonic time since an arbitrary origin.
    virtual Milisegundos ahora() const = 0;
    /// The calendar time, for dates that others wrote (a signature's timestamp).
    virtual std::chrono::sys_seconds fecha() const = 0;
    /// Suspends the caller for the given time.
    virtual QCoro::Task<> esperar(Milisegundos tiempo) = 0;
    /// Calls accion every intervalo on the UI thread until the returned object is destroyed.
    virtual std::unique_ptr<Latido> cada(Milisegundos intervalo, std::function<void()> accion) = 0;
};

/// Real time, from the event loop's timers.
class RelojReal : public Reloj {
public:
    RelojReal();
    Milisegundos ahora() const override;
    std::chrono::sys_seconds fecha() const override;
    QCoro::Task<> esperar(Milisegundos tiempo) override;
    std::unique_ptr<Latido> cada(Milisegundos intervalo, std::function<void()> accion) override;

private:
    std::chrono::steady_clock::time_point origen_;
};
