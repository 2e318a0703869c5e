#include "update/relevo/aviso_relevo.h"

#include <QCoro/QCoroSignal>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

EsperaPalabra::EsperaPalabra(int canal, QByteArray palabra, Reloj& reloj, Milisegundos plazo)
    : canal_(canal), palabra_(std::move(palabra)), notificador_(canal, QSocketNotifier::Read) {
    connect(&notificador_, &QSocketNotifier::activated, this, &EsperaPalabra::leer);
    plazo_ = reloj.cada(plazo, [this] { resolver(Resultado::silencio); });
}

QCoro::Task<EsperaPalabra::Resultado> EsperaPalabra::resultado() {
    if (!resultado_)
        co_await qCoro(this, &EsperaPalabra::resuelta);
    co_return *resultado_;
}

void EsperaPalabra::leer() {
    char bloque[64];
    const ssize_t n = ::recv(canal_, bloque, sizeof bloque, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        resolver(Resultado::cerrado);
        return;
    }
    leido_.append(bloque, n);
    if (leido_.contains(palabra_))
        resolver(Resultado::dicha);
}

void EsperaPalabra::resolver(Resultado resultado) {
    if (resultado_)
        return;
    resultado_ = resultado;
    notificador_.setEnabled(false);
    // Destroying the repeating timer from inside its own call is fine: it only stops it.
    plazo_.reset();
    emit resuelta();
}

bool decirPalabra(int canal, const QByteArray& palabra) {
    // MSG_NOSIGNAL: an end that is already closed must not raise SIGPIPE in this process.
    return ::send(canal, palabra.constData(), size_t(palabra.size()), MSG_NOSIGNAL) ==
           palabra.size();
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
    struct stat datos {};
    if (!numero || canal < 0 || ::fstat(canal, &datos) != 0 || !S_ISSOCK(datos.st_mode))
        return std::nullopt;
    ::fcntl(canal, F_SETFD, FD_CLOEXEC);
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
    ::close(*canal);
    co_return true;
}
