#pragma once

#include "base/reloj.h"
#include "red/http.h"
#include "red/ritmo_minimo.h"

#include <QByteArray>
#include <QObject>

#include <memory>

/// Reads the body of a one-shot reply as it arrives, up to a cap, and watches its pace: a body
/// that passes the cap or a transfer that brings too little for too long is cut at once, so
/// nothing past the cap is ever held and no drip keeps the fetch alive.
class LecturaCompleta : public QObject {
    Q_OBJECT

public:
    enum class Fin { enCurso, completa, demasiadoGrande, parada };

    LecturaCompleta(Respuesta respuesta, qint64 limite, Reloj& reloj);
    ~LecturaCompleta() override;

    Fin fin() const { return fin_; }
    /// The reply, once it has ended complete.
    const QNetworkReply& respuesta() const { return *respuesta_; }
    const QByteArray& cuerpo() const { return cuerpo_; }
    /// The HTTP status of the answer's head; 0 before it or without one.
    int estadoHttp() const { return estadoHttp_; }

signals:
    /// Queued: the awaiting caller destroys this object as soon as it resumes, which must not
    /// happen inside one of its own slots.
    void terminada();

private:
    void recibirCabecera();
    void leer();
    void completar();
    void vigilar();
    void terminar(Fin fin);

    Respuesta respuesta_;
    const qint64 limite_;
    Reloj& reloj_;
    RitmoMinimo ritmo_;
    std::unique_ptr<Latido> vigia_;
    QByteArray cuerpo_;
    Fin fin_ = Fin::enCurso;
    int estadoHttp_ = 0;
};
