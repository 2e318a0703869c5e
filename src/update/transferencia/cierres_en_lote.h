#pragma once

#include <QObject>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>

class QRunnable;

/// A close CierresEnLote runs: the work on its job's thread, and the notice on the event loop's.
class CierrePendiente {
public:
    /// On the job's thread; ends with CierresEnLote::hecha() unless the close was cancelled.
    virtual void cerrarEnLote() = 0;
    /// On the event loop's thread, once hecha() has been told.
    virtual void cerradaEnLote() = 0;

protected:
    ~CierrePendiente() = default;
};

/// The closes of small part files taken off the event loop together: a writer whose whole file
/// is one block, larger than those it closes in place, hands it here at its close, and one job
/// writes, hashes and closes the queued ones in order, then tells their writers on the event
/// loop's thread with one event for all it did. Waking a thread costs about as much as a small
/// file's write, so the job starts once `tanda` closes wait, or on the event loop's next turn for
/// fewer. The job has a thread of its own: a transfer waiting for its close must not wait behind
/// the placements and hashes on Qt's shared pool. Lives on the event loop's thread, shared by the
/// writers of one download phase; at its destruction it waits for the job.
class CierresEnLote : public QObject {
public:
    /// tanda: the closes that start the job at once; a download phase gives half of the
    /// transfers it runs side by side.
    explicit CierresEnLote(int tanda);
    ~CierresEnLote() override;

    /// The writer's last block waits for the job; the writer hears of it through cerradaEnLote().
    void encolar(CierrePendiente& cierre);
    /// The writer is going: it leaves the queue, or the notices of closes done. False when the
    /// job has it in hand, and the writer waits for it.
    bool retirar(CierrePendiente& cierre);
    /// With the writer's mutex held, once the job is done with it.
    void hecha(CierrePendiente& cierre);

    /// Where the job runs; tests hold its thread.
    QThreadPool& piscina() { return piscina_; }

private:
    void arrancar();
    void trabajar();
    /// On the event loop's thread: tells the writers whose close is done.
    void avisar();

    const std::size_t tanda_;
    std::mutex mutex_;
    std::condition_variable parado_;
    std::deque<CierrePendiente*> cola_;
    std::deque<CierrePendiente*> hechas_;
    bool corriendo_ = false;
    bool arranquePendiente_ = false;
    bool avisoPendiente_ = false;
    QRunnable* pendiente_ = nullptr;
    QThreadPool piscina_;
};
