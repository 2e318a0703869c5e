#pragma once

#include "base/reloj.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <optional>

// The channel between a launcher that has just replaced its executable and the new instance it
// started: one end of a Unix socket pair, inherited by the new instance under the number that
// variableRelevo names. The new instance writes palabraVivo once it has read its settings and
// runs its event loop; the old one answers palabraSigue once it has let go of the data folder.

inline constexpr char variableRelevo[] = "VELMORA_RELEVO";
inline constexpr char palabraVivo[] = "vivo\n";
inline constexpr char palabraSigue[] = "sigue\n";

/// How long either side waits for the other's word.
inline constexpr Milisegundos plazoRelevo{30'000};

/// Waits on one end of the channel for a given word, for the other end to close, or for a time
/// limit of the time source, whichever comes first.
class EsperaPalabra : public QObject {
    Q_OBJECT

public:
    enum class Resultado { dicha, cerrado, silencio };

    /// Starts watching canal (not owned) at once; the time limit counts from here.
    EsperaPalabra(int canal, QByteArray palabra, Reloj& reloj, Milisegundos plazo);

    /// Suspends until the outcome is known.
    QCoro::Task<Resultado> resultado();

signals:
    void resuelta();

private:
    void leer();
    void resolver(Resultado resultado);

    int canal_;
    QByteArray palabra_;
    QByteArray leido_;
    QSocketNotifier notificador_;
    std::unique_ptr<Latido> plazo_;
    std::optional<Resultado> resultado_;
};

/// Writes a word on the channel; false when the other end is gone.
bool decirPalabra(int canal, const QByteArray& palabra);

/// In a launcher started by a replacement (variableRelevo set), tells the old instance that
/// this one runs, then waits until the old one has let go (or is gone, or the time limit of
/// the time source has passed), and answers true. Elsewhere it answers false at once. Call it
/// once settings are read and the event loop runs, before the update run; the variable is
/// removed, so the game and any later launcher do not inherit the channel.
QCoro::Task<bool> anunciarVida(Reloj& reloj);
