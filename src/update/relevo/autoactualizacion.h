#pragma once

#include "base/reloj.h"
#include "estado/estado.h"
#include "update/relevo/relevo.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

/// The launcher's self-update: puts a verified new build in place of the running executable,
/// starts it on trial (the relevo: the new instance that must prove itself), hands the data
/// folder over to it once it has, and rolls back to the previous build, refusing the new one
/// for good, when it does not.
class Autoactualizacion : public QObject {
    Q_OBJECT

public:
    Autoactualizacion(EstadoLauncher& estado, Reloj& reloj);

    /// Why the running launcher stays; nothing when a new instance took over.
    using SinRelevo = std::optional<QString>;

    /// Why this build stays out when it was refused before (launcher.rechazado): it is neither
    /// fetched nor tried again while listed.
    static SinRelevo rechazada(const QString& hash);
    /// Puts the verified file nuevo in place of the running launcher and tries it: the new
    /// instance takes over (reemplazado is emitted) or the previous executable is back.
    QCoro::Task<SinRelevo> instalar(QString hash, QString nuevo);

    /// Puts the verified executable nuevo in place of the running launcher in one rename,
    /// keeping the running one beside it (archivoAnterior) until the new one has proved itself.
    /// Throws when that cannot be done; the running executable is then unchanged.
    void reemplazarLauncher(const QString& nuevo);
    /// Puts the kept previous executable back in one rename.
    void restaurarLauncher();
    /// Deletes the kept previous executable.
    void descartarAnterior();
    QString archivoAnterior() const;
    /// In a launcher started by a replacement: tells the old instance that this one runs, waits
    /// for the hand-over to end and then deletes the kept previous executable itself, so that
    /// it goes also when the old instance died before it could. Elsewhere it does nothing.
    QCoro::Task<> asumirRelevo();
    /// The new instance that took over, once reemplazado() has been emitted.
    std::unique_ptr<Relevo> tomarRelevo() { return std::move(relevo_); }

    /// The running launcher's executable; empty when the platform reports none.
    QString ejecutableLauncher = defectoEjecutableLauncher();
    /// What this launcher lets go of for a new instance that needs it at its start (the data
    /// folder's lock, the window's channel): soltar runs just before the new instance starts,
    /// retomar once a refused one has been stopped and the previous executable is back; a
    /// retomar that throws ends the run in the failed state. The cesión is that hand-over.
    struct Cesion {
        std::function<void()> soltar;
        std::function<void()> retomar;
    };
    QList<Cesion> cesiones;
    /// Starts a new launcher instance on trial; tests replace it.
    std::function<std::unique_ptr<Relevo>(const QString& programa, const QStringList& argumentos)>
        iniciarRelevo = ::iniciarRelevo;

    static QString defectoEjecutableLauncher();

signals:
    /// The launcher has been replaced and the new instance has proved itself: this process
    /// should let go of the data folder, hand over (tomarRelevo) and end.
    void reemplazado();

private:
    QCoro::Task<SinRelevo> probar(QString hash);

    EstadoLauncher& estado_;
    Reloj& reloj_;
    std::unique_ptr<Relevo> relevo_;
};
