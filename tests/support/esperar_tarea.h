#pragma once

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <exception>
#include <optional>

namespace detalle {

template <typename T>
QCoro::Task<> recoger(QCoro::Task<T> tarea, std::optional<T>& resultado,
                      std::exception_ptr& error) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    try {
        resultado.emplace(co_await std::move(tarea));
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<> recoger(QCoro::Task<> tarea, std::exception_ptr& error) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    try {
        co_await std::move(tarea);
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace detalle

/// Runs the event loop until the task has ended and gives its result or rethrows its error.
/// QCoro 0.8's own waitFor never returns for a task that throws, nor for one that ends before its
/// first suspension; this wrapper catches inside and always suspends once first.
template <typename T> T esperarTarea(QCoro::Task<T> tarea) {
    std::optional<T> resultado;
    std::exception_ptr error;
    QCoro::waitFor(detalle::recoger(std::move(tarea), resultado, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*resultado);
}

inline void esperarTarea(QCoro::Task<> tarea) {
    std::exception_ptr error;
    QCoro::waitFor(detalle::recoger(std::move(tarea), error));
    if (error)
        std::rethrow_exception(error);
}
