#pragma once

#include "base/resumen.h"
#include "update/transferencia/archivo_parte.h"
#include "update/transferencia/cierres_en_lote.h"

#include <QByteArray>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class QRunnable;

/// The bytes of one attempt on their way into its part file, off the event loop: the event loop
/// fills blocks as the body arrives, and two jobs on Qt's thread pool take every block in order,
/// one adding it to the running SHA-256, the other appending it to the part file, side by side.
/// At most bloquesMaximos blocks are in flight whatever the file's size; with none free the
/// caller stops reading (the reply's bounded buffer then holds the socket back) until `libre`.
/// Lives on the event loop's thread; at its destruction it waits for the blocks the jobs have in
/// hand and drops the rest, so no job outlives it and the part file stays a prefix of the body.
class EscrituraParte : public QObject, private CierrePendiente {
    Q_OBJECT

public:
    static constexpr qint64 largoBloque = 1 << 20;
    static constexpr int bloquesMaximos = 8;
    /// Written bytes are sent on to the disk every this many, so that the flush before the move
    /// finds little left to write and dirty pages do not pile up behind a long download.
    static constexpr qint64 adelanto = 8 << 20;
    /// A file of at most this many bytes is written, hashed and closed on the event loop's thread
    /// at its close: waking another thread for it costs more than that work. Files of 64 KiB
    /// closed so took the event loop a third longer than through the batch.
    static constexpr qint64 cierreEnElSitio = 32 << 10;

    /// archivo is open at its end; sha holds the bytes already in it; porLlegar, the bytes still
    /// expected, bounds the blocks, so that a small file takes no more memory than its bytes.
    /// With cierres, a file larger than cierreEnElSitio that fits in one block is closed there,
    /// with others.
    EscrituraParte(ArchivoParte archivo, Resumen sha, qint64 porLlegar,
                   std::shared_ptr<CierresEnLote> cierres = {});
    ~EscrituraParte() override;

    /// Room for the next bytes in the block being filled; empty while every block is in flight.
    std::span<char> espacio();
    /// The first bytes of espacio() hold data now; a full block goes to the jobs at once.
    void agregar(qint64 bytes);
    /// The end of a read: the block being filled goes as it is when the jobs wait for work, so
    /// that the part file follows a slow transfer; while they are busy it keeps filling.
    void despachar();
    /// No more bytes: what was given is hashed and written. True when that is done on return
    /// (nothing was in flight); otherwise `cerrada` (queued) tells it. After a failed write
    /// nothing more is written.
    bool cerrar();

    /// Whether every block is in flight.
    bool llena();
    /// Once closed: the SHA-256 of the whole part file.
    QByteArray resumen();
    /// 0, or the errno of the write that failed.
    int numero();

signals:
    /// A block came back after espacio() had none to give.
    void libre();
    /// A write failed with this errno.
    void fallo(int numero);
    /// The close cerrar() left to the jobs is done.
    void cerrada();

private:
    enum class Rol { resumen, escritura };
    struct Bloque {
        QByteArray datos;
        qint64 largo = 0;
    };

    /// Queues the block being filled and starts the jobs that are not running.
    void enviar();
    void trabajar(Rol rol);
    /// One job's step on a block; the errno of a failed write.
    int procesar(Rol rol, const Bloque& bloque);
    /// The last block, written, then hashed unless the write failed.
    void procesarUltimo(const Bloque& bloque);
    /// Gives the blocks both jobs are done with back to the free ones.
    void liberar();
    void terminarCierre();
    /// CierresEnLote's job: the last block written and hashed, the part file closed.
    void cerrarEnLote() override;
    void cerradaEnLote() override;
    bool quietos() const;
    void avisar(void (EscrituraParte::*senal)());

    // The jobs' own, or the event loop's while no job runs.
    ArchivoParte archivo_;
    Resumen sha_;
    std::exception_ptr errorResumen_;
    qint64 escritos_ = 0;
    qint64 adelantados_ = 0;

    // The event loop's alone.
    const qint64 porLlegar_;
    const qint64 largoBloque_;
    /// Where the part file ended when the attempt began, where bytes are sent on (adelanto).
    const qint64 inicio_;
    qint64 recibidos_ = 0;
    /// The block being filled.
    Bloque actual_;

    std::mutex mutex_;
    std::condition_variable parados_;
    std::deque<Bloque> cola_;
    std::vector<QByteArray> libres_;
    int enVuelo_ = 0;
    /// Blocks at the front of the queue each job is done with.
    std::size_t hechos_[2] = {0, 0};
    bool corriendo_[2] = {false, false};
    /// A job queued on the pool and not yet started, which the destructor may take back.
    QRunnable* pendiente_[2] = {nullptr, nullptr};
    /// For a file of one block; none otherwise.
    const std::shared_ptr<CierresEnLote> cierres_;
    /// The last block waits in cierres_ or is in its job's hands.
    bool enLote_ = false;
    bool esperandoLibre_ = false;
    bool cerrando_ = false;
    bool cancelado_ = false;
    int numero_ = 0;
};
