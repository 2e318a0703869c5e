#pragma once

#include "base/plataforma.h"
#include "base/reloj.h"

#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/// The support log: one timestamped line per event, appended to a file that is rotated when
/// it would pass its size limit (launcher.log, then launcher.log.1 and launcher.log.2; the
/// oldest goes). A thread of its own writes the lines, those of `reunion` together, so that the
/// event loop never waits for the file (an append to a page the system is writing back, as a
/// flush of the data folder's file system does, waits for that write); a crash loses at most
/// the lines of that moment, an exit none. Lines are appended, so a new launcher instance can
/// write beside the one that started it. The file stays open and is opened again once a
/// second, so that a rotation by another instance is followed: until then the lines go on at the
/// end of the file just rotated.
class Registro {
public:
    static constexpr qint64 tamanoMaximo = 1 << 20;
    static constexpr int archivosGuardados = 3;

    explicit Registro(QString archivo, qint64 limite = tamanoMaximo);
    /// Writes what is still waiting, then ends the thread.
    ~Registro();
    Registro(const Registro&) = delete;
    Registro& operator=(const Registro&) = delete;

    /// $XDG_STATE_HOME/VELMORA/launcher.log (~/.local/state when the variable is unset or not
    /// absolute); ~/Library/Logs/VELMORA/launcher.log on macOS.
    static QString archivoPorDefecto();

    const QString& archivo() const { return archivo_; }

    /// Appends "<time> [<process>] <texto>", stamped now. A log that cannot be written is
    /// reported once on standard error; the launcher goes on without it.
    void anotar(const QString& texto);
    /// Returns once every line given before is in the file, or reported as not written.
    void vaciar();

    /// The time stamped on each line; tests fix it. Empty: the machine's local time, its offset
    /// from UTC read again once a second (the system looks at its zone file at every reading).
    std::function<QDateTime()> ahora;
    /// Monotonic time, for the file's opening again; tests drive it.
    std::function<Milisegundos()> reloj = [] {
        return std::chrono::duration_cast<Milisegundos>(
            std::chrono::steady_clock::now().time_since_epoch());
    };

private:
    static constexpr Milisegundos vigencia{1000};
    /// Each wake-up of the thread costs the event loop more than a line: at 2 ms an install of
    /// many small files spent a tenth of its CPU on its log, at 20 ms a third of that.
    static constexpr Milisegundos reunion{20};
    /// Where a line ends in the text waiting, and when it was given.
    struct FinDeLinea {
        std::size_t fin;
        Milisegundos cuando;
    };

    QString hora(Milisegundos cuando);
    void escribir();
    void escribirLineas(const std::string& texto, const std::vector<FinDeLinea>& finales);
    /// Opens the file when it is closed or has been open for vigencia; 0, or the errno.
    int abrirSiToca(Milisegundos cuando);
    /// Opens the file again (closing it first) and reads its size.
    int abrir(Milisegundos cuando);
    void rotar();
    void avisarFallo(const QString& razon);

    const QString archivo_;
    const qint64 limite_;
    /// This process's id, stamped on every line.
    const QString proceso_;

    // The callers' own.
    int desfaseUtc_ = 0;
    std::optional<Milisegundos> desfaseLeido_;

    // The thread's own.
    bool avisado_ = false;
    bool carpetaLista_ = false;
    ArchivoAbierto abierto_;
    /// The file's size at its opening, and what this instance appended since.
    qint64 tamano_ = 0;
    Milisegundos abiertoEn_{};
    std::string enEscritura_;
    std::vector<FinDeLinea> finalesEnEscritura_;

    // Shared. The texts trade places rather than move, so that every buffer is grown and freed
    // by the callers' thread alone.
    std::mutex mutex_;
    std::condition_variable cambio_;
    std::string esperando_;
    std::vector<FinDeLinea> finalesEsperando_;
    std::uint64_t dadas_ = 0;
    std::uint64_t escritas_ = 0;
    /// Callers waiting in vaciar().
    int vaciando_ = 0;
    bool terminar_ = false;
    std::thread escritor_;
};
