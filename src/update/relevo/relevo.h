#pragma once

#include "base/reloj.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

/// How a new launcher instance came out of its trial.
struct Veredicto {
    enum class Tipo {
        /// It started, read its settings, reached its event loop and said so in time.
        vive,
        /// The build itself does not work here: it cannot be executed, ended, crashed or stayed
        /// silent. It is not tried again while the manifest lists it.
        rechazada,
        /// It could not be tried for a reason of this machine (no processes, no sockets left).
        sinProbar,
    };
    Tipo tipo = Tipo::sinProbar;
    /// Why it is not taken, as the end of "la versión nueva …"; empty when it lives.
    QString causa;
};

/// A new launcher instance started after a replacement, on trial until it proves itself.
/// Destroying one that has neither proved itself nor been stopped stops it.
class Relevo {
public:
    virtual ~Relevo() = default;

    /// Waits for the instance's proof of life, at most plazo of the time source.
    virtual QCoro::Task<Veredicto> esperarVida(Reloj& reloj, Milisegundos plazo) = 0;
    /// Stops the instance and every process it started, and waits until they are gone.
    virtual void detener() = 0;
    /// Tells an instance that proved itself to go on: this launcher has let go of the data
    /// folder.
    virtual void ceder() = 0;
    /// Blocks until the instance ends, passing on interrupt and termination signals meanwhile.
    /// Its exit status, or 128 + n when signal n ended it.
    virtual int esperarFin() = 0;
};

/// Starts programa with argumentos as a new process group that inherits one end of the
/// channel; a failure to start gives an instance whose verdict is known at once.
std::unique_ptr<Relevo> iniciarRelevo(const QString& programa, const QStringList& argumentos);
