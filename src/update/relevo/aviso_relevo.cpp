/*
 * Carries the talk between the old and new launcher over a socket. A waiter gathers bytes until
 * its word, a close or the timer settles the outcome; whichever comes first is final. The new
 * instance announces itself, then waits the same way for leave to go on.
 */
#include "update/relevo/aviso_relevo.h"

#include "base/procesos.h"

#include <QCoro/QCoroSignal>

EsperaPalabra::EsperaPalabra(int canal, QByteArray palabra, Reloj& reloj, Milisegundos plazo)
    : canal_(canal), palabra_(std::move(palabra)), notificador_(canal, QSocketNotifier::Read) {
    connect(&notificador_, &QSocketNotifier::activated, this, &EsperaPalabra::leer);
    plazo_ = reloj.cada(plazo, [this] { resolver(Resultado::silencio); });
}

QCoro::Task<EsperaPalabra::Resultado> EsperaPalabra::resultado() {
    // The outcome may be settled before anyone awaits it; resuelta would then never come again.
    if (!resultado_)
        co_await qCoro(this, &EsperaPalabra::resuelta);
    co_return *resultado_;
}

void EsperaPalabra::leer() {
    const std::optional<QByteArray> bloque = recibirDeCanal(canal_, 64);
    if (!bloque)
        return;
    if (bloque->isEmpty()) {
        resolver(Resultado::cerrado);
        return;
    }
    // A word can arrive split, "si" and then "gue\n", so the search covers everything received so
    // far.
    leido_.append(*bloque);
    if (leido_.contains(palabra_))
        resolver(Resultado::dicha);
}

void EsperaPalabra::resolver(Resultado resultado) {
    if (resultado_)
        return;
    resultado_ = resultado;
    // A closed socket stays readable, so an enabled notifier would keep firing.
    notificador_.setEnabled(false);
    // Destroying the repeating timer from inside its own call is fine: it only stops it.
    plazo_.reset();
    emit resuelta();
}

bool decirPalabra(int canal, const QByteArray& palabra) {
    return enviarPorCanal(canal, palabra);
}

namespace {

// Only a socket inherited under that number is ours; a stray variable must not make the
// launcher write into an unrelated file.
std::optional<int> canalHeredado() {
    const QByteArray valor = qgetenv(variableRelevo);
    if (valor.isNull())
        return std::nullopt;
    qunsetenv(variableRelevo);
    bool numero = false;
    const int canal = valor.toInt(&numero);
    // toInt gives 0 for text that is no number, and 0 is a valid descriptor, hence the separate
    // flag.
    if (!numero || !adoptarCanalHeredado(canal))
        return std::nullopt;
    return canal;
}

} // namespace

QCoro::Task<bool> anunciarVida(Reloj& reloj) {
    const std::optional<int> canal = canalHeredado();
    if (!canal)
        co_return false;
    if (decirPalabra(*canal, palabraVivo)) {
        EsperaPalabra espera(*canal, palabraSigue, reloj, plazoRelevo);
        co_await espera.resultado();
    }
    cerrarCanal(*canal);
    co_return true;
}
