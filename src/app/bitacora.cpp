/*
 * Feeds the support log from the launcher's core. Construction writes the version line and the
 * settings line before it connects any signal, so both come ahead of the lines that signals bring.
 * Engine events are copied as they arrive, while state changes pass through a filter first. The
 * log and the core are held by reference, so both must stay alive while signals can arrive.
 */
#include "app/bitacora.h"

#include "app/linea_ordenes.h"
#include "settings/soporte.h"
#include "update/motor/nucleo.h"

#include <QUrl>

namespace {

QString sinCredenciales(const QString& url) {
    const QUrl leida(url);
    return leida.isValid() ? leida.toDisplayString(QUrl::RemoveUserInfo) : url;
}

} // namespace

QString textoAjustes(const NucleoLauncher& nucleo) {
    const Config& config = nucleo.estado.config;
    // Public keys are counted, not copied: the line stays short and says what matters.
    QStringList espejos;
    for (const QString& espejo : config.espejos)
        espejos.append(sinCredenciales(espejo));
    // The proxy of the manifest's request, whoever chose it; never its user name or password.
    QString proxy = nucleo.http.nombreProxyPara(QUrl(config.baseUrl + config.manifiesto));
    // An empty name means a direct connection. With config.proxy empty, a name such as "p:8080" is
    // logged as "p:8080 (del sistema)".
    if (proxy.isEmpty())
        proxy = QStringLiteral("ninguno");
    else if (config.proxy.isEmpty())
        proxy += QStringLiteral(" (del sistema)");
    // One arg call fills the markers in a single pass, so a value holding "%2", as in an escaped
    // URL, is not taken for a marker.
    return QStringLiteral("ajustes: url = %1; web = %2; manifiesto = %3; juego = %4; limite = %5; "
                          "claves = %6; caducidad = %7; espejos = %8; paralelas = %9; proxy = %10; "
                          "datos en %11")
        .arg(sinCredenciales(config.baseUrl), sinCredenciales(config.siteUrl), config.manifiesto,
             config.juego, QString::number(config.limite), QString::number(config.claves.size()),
             QString::number(config.caducidad), espejos.join(QStringLiteral(", ")),
             QString::number(config.paralelas), proxy, soporte());
}

Bitacora::Bitacora(Registro& registro, NucleoLauncher& nucleo, const QString& modo)
    : registro_(registro), nucleo_(nucleo) {
    registro_.anotar(textoVersion() + QStringLiteral(" empieza (") + modo + u')');
    registro_.anotar(textoAjustes(nucleo_));
    connect(&nucleo_.estado, &EstadoLauncher::cambiado, this, &Bitacora::alRedibujar);
    connect(&nucleo_.motor, &MotorActualizacion::suceso, this,
            [this](const QString& texto) { registro_.anotar(texto); });
    connect(&nucleo_.motor, &MotorActualizacion::reemplazado, this,
            [this] { registro_.anotar(QStringLiteral("launcher reemplazado; empieza el nuevo")); });
}

void Bitacora::alRedibujar() {
    const EstadoLauncher& estado = nucleo_.estado;
    // The signal also comes when the state text is the same; a change of detalle alone writes no
    // line.
    if (estado.estado == ultimoEstado_)
        return;
    ultimoEstado_ = estado.estado;
    QString linea = QStringLiteral("estado: ") + estado.estado;
    if (!estado.detalle.isEmpty())
        linea += QStringLiteral(" — ") + estado.detalle;
    registro_.anotar(linea);
}
