// The launcher.cfg reader over any bytes: the base URLs end in "/", a site URL derived from the
// base is the base's origin, and the settings written back as a file read the same.

#include "base/texto.h"
#include "propiedades.h"
#include "settings/config.h"

namespace {

using fuzz::exigir;

QByteArray escribir(const Config& config) {
    return (QStringLiteral("url=") + config.baseUrl + QStringLiteral("\nweb=") + config.siteUrl +
            QStringLiteral("\nmanifiesto=") + config.manifiesto + QStringLiteral("\njuego=") +
            config.juego + u'\n')
        .toUtf8();
}

void comprobarOrigen(const QString& baseUrl) {
    const Config derivado = Config::deContenido((QStringLiteral("url=") + baseUrl).toUtf8());
    if (derivado.siteUrl.isEmpty())
        return;
    const QUrl base = comoUrl(baseUrl);
    const QUrl sitio = comoUrl(derivado.siteUrl);
    exigir(sitio.isValid(), "a derived site URL is a URL");
    exigir(sitio.path() == u"/", "a derived site URL has no path");
    exigir(sitio.scheme() == base.scheme() && sitio.host() == base.host() &&
               sitio.port() == base.port(),
           "a derived site URL is the base URL's origin");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    const Config config = Config::deContenido(fuzz::bytes(datos, tamano));
    exigir(config.baseUrl.endsWith(u'/'), "the base URL ends in \"/\"");
    exigir(config.siteUrl.isEmpty() || config.siteUrl.endsWith(u'/'),
           "the site URL is empty or ends in \"/\"");
    exigir(!config.manifiesto.isEmpty() && !config.juego.isEmpty(), "no setting is emptied");
    exigir(Config::deContenido(escribir(config)) == config, "the settings read back the same");
    comprobarOrigen(config.baseUrl);
    return 0;
}
