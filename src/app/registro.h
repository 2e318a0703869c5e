#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

/// The support log: one timestamped line per event, appended to a file that is rotated when
/// it would pass its size limit (launcher.log, then launcher.log.1 and launcher.log.2; the
/// oldest goes). Each line is written and closed at once, so a crash loses nothing and a new
/// launcher instance can write beside the one that started it.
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

    /// The time stamped on each line; tests fix it.
    std::function<QDateTime()> ahora = [] { return QDateTime::currentDateTime(); };

private:
    void rotar();
    void avisarFallo(const QString& razon);

    QString archivo_;
    qint64 limite_;
    /// This process's id, stamped on every line.
    QString proceso_;
    bool avisado_ = false;
    bool carpetaLista_ = false;
};
