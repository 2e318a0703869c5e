#include "update/transferencia/intento.h"

#include "base/error.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Bounds what Qt holds of the body in memory, whatever the file's size: it stops reading the
// socket while this much waits to be read.
constexpr qint64 bufferRespuesta = 1 << 20;
constexpr qint64 trozoMaximo = 256 << 10;

std::exception_ptr errorLauncher(const QString& mensaje) {
    return std::make_exception_ptr(ErrorLauncher(mensaje));
}

/// A head the manager is about to follow. Qt announces it before it sets its redirect target, so
/// the Location header is what tells.
bool esRedireccion(const QNetworkReply& respuesta, int estado) {
    return (estado == 301 || estado == 302 || estado == 303 || estado == 307 || estado == 308) &&
           respuesta.hasRawHeader("Location");
}

} // namespace

Intento::Intento(QString parte, Resumen sha, qint64 yaBajado, qint64 total,
                 std::function<void(qint64)> progreso, ServicioHttp& http, Reloj& reloj)
    : sha_(std::move(sha)), leido_(yaBajado), total_(total), progreso_(std::move(progreso)),
      inicio_(reloj.ahora()), minimo_(inicio_), parte_(std::move(parte)), yaBajado_(yaBajado),
      http_(http), reloj_(reloj) {}

// Never inside a signal of the reply (the owner lets the attempt go on a later turn): a finished
// reply goes with it at once rather than on yet another turn of the event loop.
Intento::~Intento() {
    if (tarea_) {
        disconnect(tarea_.get(), nullptr, this, nullptr);
        tarea_.borrarYa();
    }
}

QCoro::Task<Intento::Resultado> Intento::bajar(QUrl url) {
    QNetworkRequest peticion = http_.peticion(url, http_.plazos.transferencia, Agente::ninguno);
    if (yaBajado_ > 0)
        peticion.setRawHeader("Range", "bytes=" + QByteArray::number(yaBajado_) + "-");
    tarea_ = http_.abrir(peticion);
    tarea_->setReadBufferSize(bufferRespuesta);
    connect(tarea_.get(), &QNetworkReply::metaDataChanged, this,
            [this] { recibirCabecera(Cabecera::provisional); });
    connect(tarea_.get(), &QNetworkReply::readyRead, this, &Intento::recibirDatos);
    connect(tarea_.get(), &QNetworkReply::finished, this, &Intento::completar);

    // The watchdog holds the transfer weakly: it may tick once more after the end.
    const QPointer<Intento> debil(this);
    vigia_ = reloj_.cada(intervaloVigia, [debil] {
        if (debil)
            debil->vigilar();
    });

    // Resumed by avisarFin() itself: a signal awaited through QCoro would take one more turn.
    struct Fin {
        Intento& intento;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> espera) const noexcept {
            intento.espera_ = espera;
        }
        void await_resume() const noexcept {}
    };
    if (!terminado_)
        co_await Fin{*this};
    if (error_)
        std::rethrow_exception(error_);
    co_return Resultado{resumen_, leido_};
}

void Intento::limitar(std::shared_ptr<Ritmo> ritmo) {
    ritmo_ = std::move(ritmo);
}

void Intento::usarParte(ArchivoParte empezada) {
    empezada_ = std::move(empezada);
}

void Intento::cerrarEn(std::shared_ptr<CierresEnLote> cierres) {
    cierres_ = std::move(cierres);
}

void Intento::vigilar() {
    if (terminado_)
        return;
    const Milisegundos ahora = reloj_.ahora();
    // While the bandwidth cap or a busy disk holds bytes back in the reply, the slow side is this
    // one.
    const bool frenadaAqui =
        (ritmo_ || (escritura_ && escritura_->llena())) && tarea_->bytesAvailable() > 0;
    if (minimo_.parado(ahora) && !frenadaAqui)
        terminar(errorLauncher(QStringLiteral("la descarga se quedó parada")));
    else if (ahora - inicio_ > plazoTotal)
        terminar(std::make_exception_ptr(ErrorPlataforma(ServicioHttp::textoTiempoAgotado())));
}

void Intento::recibirCabecera(Cabecera cabecera) {
    if (terminado_ || cabeceraVista_)
        return;
    const QVariant codigo = tarea_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int estado = codigo.isValid() ? codigo.toInt() : 0;
    // The manager follows redirects itself; only the answer at their end counts.
    if (cabecera == Cabecera::provisional && esRedireccion(*tarea_, estado))
        return;
    cabeceraVista_ = true;
    minimo_.reiniciar(reloj_.ahora());

    if (estado < 200 || estado > 299) {
        terminar(errorLauncher(QStringLiteral("el servidor respondió %1").arg(estado)));
        return;
    }
    if (yaBajado_ > 0 && estado != 206) {
        // The server would send the whole file again: start the next attempt from zero.
        descartarParte(parte_);
        terminar(errorLauncher(QStringLiteral("el servidor no permite continuar la descarga")));
        return;
    }
    const auto apertura =
        yaBajado_ > 0 ? ArchivoParte::Apertura::continuar : ArchivoParte::Apertura::nueva;
    ArchivoParte archivo = std::move(empezada_);
    if (const int numero = archivo.archivo().abierto() ? 0 : archivo.abrir(parte_, apertura)) {
        terminar(errorEscritura(numero));
        return;
    }
    escritura_ = std::make_unique<EscrituraParte>(std::move(archivo), std::move(sha_),
                                                  total_ - yaBajado_, cierres_);
    connect(escritura_.get(), &EscrituraParte::libre, this, &Intento::recibirDatos);
    connect(escritura_.get(), &EscrituraParte::fallo, this,
            [this](int numero) { terminar(errorEscritura(numero)); });
    connect(escritura_.get(), &EscrituraParte::cerrada, this, &Intento::escrituraCerrada);
}

std::exception_ptr Intento::errorEscritura(int numero) const {
    return std::make_exception_ptr(
        ErrorLocal(QStringLiteral("No se pudo escribir"), parte_, numero));
}

void Intento::recibirDatos() {
    if (!cabeceraVista_)
        recibirCabecera(Cabecera::provisional);
    while (!terminado_ && cabeceraVista_) {
        // The whole file is there, whatever the server still means to send: the hash decides.
        // Bytes past the entry's size are never taken, so an endless body cannot fill the disk.
        if (leido_ >= total_) {
            terminar();
            return;
        }
        const qint64 cabe =
            std::min(ritmo_ ? ritmo_->permitido(trozoMaximo) : trozoMaximo, total_ - leido_);
        if (cabe == 0) {
            escritura_->despachar();
            esperarRitmo();
            return;
        }
        // Every block in flight: reading stops until one comes back (libre), and the reply's
        // bounded buffer holds the socket back meanwhile.
        const std::span<char> espacio = escritura_->espacio();
        if (espacio.empty())
            return;
        const qint64 largo =
            tarea_->read(espacio.data(), std::min<qint64>(cabe, qint64(espacio.size())));
        if (largo <= 0) {
            escritura_->despachar();
            if (finPendiente_)
                completar();
            return;
        }
        if (ritmo_)
            ritmo_->consumir(largo);
        minimo_.llegaron(largo, reloj_.ahora());
        escritura_->agregar(largo);
        leido_ += largo;
        progreso_(leido_);
    }
}

void Intento::completar() {
    if (terminado_)
        return;
    finPendiente_ = false;
    if (!cabeceraVista_ &&
        (tarea_->error() == QNetworkReply::NoError || ServicioHttp::tieneEstadoHttp(*tarea_)))
        recibirCabecera(Cabecera::definitiva);
    if (cabeceraVista_)
        recibirDatos();
    if (terminado_)
        return;
    // A paced body still waits in the reply's buffer: the transfer ends once it has been read.
    if (cabeceraVista_ && tarea_->bytesAvailable() > 0) {
        finPendiente_ = true;
        return;
    }
    if (tarea_->error() != QNetworkReply::NoError)
        terminar(std::make_exception_ptr(ServicioHttp::errorDe(*tarea_)));
    else if (leido_ >= total_)
        terminar();
    else
        terminar(errorLauncher(QStringLiteral("la conexión se cerró antes de terminar")));
}

void Intento::esperarRitmo() {
    if (despertarPendiente_)
        return;
    despertarPendiente_ = true;
    // Reading stops until then; the reply's bounded buffer holds the socket back meanwhile.
    QCoro::connect(reloj_.esperar(ritmo_->espera()), this, [this] {
        despertarPendiente_ = false;
        recibirDatos();
    });
}

void Intento::terminar(std::exception_ptr error) {
    if (terminado_)
        return;
    terminado_ = true;
    error_ = std::move(error);
    // The watchdog may be the caller: it goes with the attempt, whose owner lets it go on a
    // later turn; meanwhile its ticks find the attempt ended.
    if (tarea_) {
        disconnect(tarea_.get(), nullptr, this, nullptr);
        // A failed one stops now. One finished, or with every byte of the file in and about to
        // finish, waits for the attempt's end.
        if (error_ && !tarea_->isFinished())
            ServicioHttp::cortar(tarea_);
    }
    // A writer still closing tells its close itself (escrituraCerrada).
    if (escritura_) {
        if (!escritura_->cerrar())
            return;
        tomarResumen();
    }
    // Told on a later turn: this may run inside a callback of the reply or of the watchdog.
    QTimer::singleShot(0, this, &Intento::avisarFin);
}

// The writer tells its close on a turn of its own.
void Intento::escrituraCerrada() {
    tomarResumen();
    avisarFin();
}

// Always on a turn of its own, never inside a call of the reply or of the watchdog; the owner
// lets the attempt go on a later turn (deleteLater), never inside this call.
void Intento::avisarFin() {
    if (espera_)
        std::exchange(espera_, {}).resume();
}

void Intento::tomarResumen() {
    if (const int numero = escritura_->numero(); numero != 0 && !error_)
        error_ = errorEscritura(numero);
    if (!error_) {
        try {
            resumen_ = escritura_->resumen();
        } catch (...) {
            error_ = std::current_exception();
        }
    }
}
