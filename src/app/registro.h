#pragma once

#include "base/plataforma.h"
#include "base/reloj.h"

#include <QDateTime>
#include <QString>

#include <functional>

/// The support log: one timestamped line per event, appended to a file that is rotated when
/// it would pass its size limit (launcher.log, then launcher.log.1 and launcher.log.2; the
/// oldest goes). Each line reaches the file at once, so a crash loses nothing, and is appended,
/// so a new launcher instance can write beside the one that started it. The file stays open and
/// is opened again once a second, so that a rotation by another instance is followed: until then
/// the lines go on at the end of the file just rotated.
class Registro {
public:
    static constexpr qint64 tamanoMaximo = 1 << 20;
    static constexpr int archivosGuardados = 3;

    explicit Registro(QString archivo, qint64 limite = tamanoMaximo);

    /// $XDG_STATE_HOME/VELMORA/launcher.log (~/.local/state when the variable is unset or not
    /// absolute); ~/Library/Logs/VELMORA/launcher.log on macOS.
    static QString archivoPorDefecto();

    const QString& archivo() const { return archivo_; }

    /// Appends "<time> [<process>] <texto>". A log that cannot be written is reported once on
    /// standard error; the launcher goes on without it.
    void anotar(const QString& texto);

    /// The time stamped on each line; tests fix it. Empty: the machine's local time, its offset
    /// from UTC read again with the file (the system looks at its zone file at every reading).
    std::function<QDateTime()> ahora;
    /// Monotonic time, for the file's opening again; tests drive it.
    std::function<Milisegundos()> reloj = [] {
        return std::chrono::duration_cast<Milisegundos>(
            std::chrono::steady_clock::now().time_since_epoch());
    };

private:
    static constexpr Milisegundos vigencia{1000};

    QString hora() const;
    /// Opens the file when it is closed or has been open for vigencia; 0, or the errno.
    int abrirSiToca();
    /// Opens the file again (closing it first) and reads its size and the offset from UTC.
    int abrir();
    void rotar();
    void avisarFallo(const QString& razon);

    QString archivo_;
    qint64 limite_;
    /// This process's id, stamped on every line.
    QString proceso_;
    bool avisado_ = false;
    bool carpetaLista_ = false;
    ArchivoAbierto abierto_;
    /// The file's size at its opening, and what this instance appended since.
    qint64 tamano_ = 0;
    Milisegundos abiertoEn_{};
    int desfaseUtc_ = 0;
};
