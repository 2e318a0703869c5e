/*
 * Gathers a reply's body in memory under a byte cap. The reply's signals and a periodic check
 * drive it, and each way the read can end passes through terminar(), which keeps only the first
 * outcome. From then on the other handlers do nothing, and terminada() follows from the event
 * loop.
 */
#include "red/lectura_completa.h"

#include "red/http.h"

#include <QNetworkReply>
#include <QTimer>

namespace {

// What Qt holds of a body before the reader has taken it.
constexpr qint64 bufferRespuesta = 256 << 10;
constexpr Milisegundos intervaloVigia{2'000};

} // namespace

LecturaCompleta::LecturaCompleta(Respuesta respuesta, qint64 limite, Reloj& reloj)
    : respuesta_(std::move(respuesta)), limite_(limite), reloj_(reloj), ritmo_(reloj.ahora()) {
    respuesta_->setReadBufferSize(bufferRespuesta);
    connect(respuesta_.get(), &QNetworkReply::metaDataChanged, this,
            &LecturaCompleta::recibirCabecera);
    connect(respuesta_.get(), &QNetworkReply::readyRead, this, &LecturaCompleta::leer);
    connect(respuesta_.get(), &QNetworkReply::finished, this, &LecturaCompleta::completar);
    // A local file that cannot be opened has failed before any signal could be connected.
    if (respuesta_->isFinished()) {
        // The queued terminada() still reaches a caller that connects right after construction.
        completar();
        return;
    }
    vigia_ = reloj_.cada(intervaloVigia, [this] { vigilar(); });
}

LecturaCompleta::~LecturaCompleta() {
    if (respuesta_)
        disconnect(respuesta_.get(), nullptr, this, nullptr);
}

void LecturaCompleta::recibirCabecera() {
    if (fin_ != Fin::enCurso)
        return;
    ritmo_.reiniciar(reloj_.ahora());
    estadoHttp_ = respuesta_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Nothing is asked for compressed, so an announced length is that of the body to come.
    const QVariant anunciado = respuesta_->header(QNetworkRequest::ContentLengthHeader);
    // A missing length passes here; leer() still holds the cap.
    if (anunciado.isValid() && anunciado.toLongLong() > limite_)
        terminar(Fin::demasiadoGrande);
}

void LecturaCompleta::leer() {
    if (fin_ != Fin::enCurso)
        return;
    const qint64 disponibles = respuesta_->bytesAvailable();
    if (disponibles <= 0)
        return;
    // Exactly the limit is accepted: with a limit of 100 and 90 held, 10 more are taken, but 11
    // end the read before being copied.
    if (disponibles > limite_ - cuerpo_.size()) {
        terminar(Fin::demasiadoGrande);
        return;
    }
    cuerpo_ += respuesta_->read(disponibles);
    ritmo_.llegaron(disponibles, reloj_.ahora());
}

void LecturaCompleta::completar() {
    // Takes the bytes still unread at the end. If they pass the cap, demasiadoGrande stands and
    // the next call changes nothing.
    leer();
    terminar(Fin::completa);
}

void LecturaCompleta::vigilar() {
    if (fin_ == Fin::enCurso && ritmo_.parado(reloj_.ahora()))
        terminar(Fin::parada);
}

void LecturaCompleta::terminar(Fin fin) {
    if (fin_ != Fin::enCurso)
        return;
    fin_ = fin;
    // Comes before the cut, so that signals the reply emits while being cut don't re-enter this
    // object.
    disconnect(respuesta_.get(), nullptr, this, nullptr);
    if (fin != Fin::completa)
        ServicioHttp::cortar(respuesta_);
    QTimer::singleShot(0, this, [this] { emit terminada(); });
}
