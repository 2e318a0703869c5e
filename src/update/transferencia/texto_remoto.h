#pragma once

#include "base/reloj.h"
#include "estado/estado.h"
#include "red/http.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

/// A document fetched whole (the manifest, its signature) with retries: up to five attempts
/// with growing pauses, a notice on the update line while retrying. A refusal (a body past its
/// cap) is not retried.
class TextoRemoto : public QObject {
    Q_OBJECT

public:
    TextoRemoto(EstadoLauncher& estado, Reloj& reloj, ServicioHttp& http);

    /// Fetches a text document; shows estadoReintento and a retry notice while retrying.
    /// Throws the last attempt's error.
    QCoro::Task<QString> bajarTexto(QUrl url, QString estadoReintento);
    /// The same, giving the body's bytes as received, held up to limite.
    QCoro::Task<QByteArray> bajarBytes(QUrl url, QString estadoReintento,
                                       LimiteCuerpo limite = limiteManifiesto());
    /// 64 MiB: far above any real manifest, far below what would strain the player's machine.
    static LimiteCuerpo limiteManifiesto();

signals:
    /// One line for the support log: a failed attempt with its cause and the wait.
    void suceso(QString texto);

private:
    EstadoLauncher& estado_;
    Reloj& reloj_;
    ServicioHttp& http_;
};
