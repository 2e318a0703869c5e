#pragma once

#include "base/reloj.h"
#include "settings/config.h"
#include "update/transferencia/texto_remoto.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

/// The signature check of a downloaded manifest. With keys configured (`claves`) it fetches the
/// manifest's signature file, checks it against the manifest's bytes, the keys, the expiry
/// (`caducidad`) and the sello: the floor of signing times kept in launcher.sello, below which
/// an older release is refused. Without keys it does nothing.
class ComprobacionFirma {
public:
    ComprobacionFirma(const Config& config, const Reloj& reloj, TextoRemoto& textos);

    /// Throws ErrorLauncher with the refusal; on success raises the sello.
    QCoro::Task<> comprobar(QUrl url, QByteArray manifiesto);
    /// Holds the floor of signing times accepted, in seconds since 1970.
    static QString archivoSello();

private:
    const Config& config_;
    const Reloj& reloj_;
    TextoRemoto& textos_;
};
