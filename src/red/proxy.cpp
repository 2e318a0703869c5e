/*
 * Chooses the proxy a request goes through and builds the address it is shown by. A configured
 * proxy outranks the system's choice, and an empty optional means no proxy.
 */
#include "red/proxy.h"

#include <QNetworkProxyFactory>

std::optional<QNetworkProxy> proxyDeAjuste(const QString& texto) {
    const QUrl url(texto, QUrl::StrictMode);
    if (texto.isEmpty() || !url.isValid() || url.scheme() != u"http" || url.host().isEmpty() ||
        url.port() <= 0)
        return std::nullopt;
    return QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port()),
                         url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
}

std::optional<QNetworkProxy> proxyPara(const QUrl& url,
                                       const std::optional<QNetworkProxy>& ajuste) {
    if (ajuste)
        return ajuste;
    // Asked the way Qt's client asks, which also sends loopback addresses direct.
    const QList<QNetworkProxy> sistema =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    // Only the system's first choice counts; later entries are not kept as fallbacks.
    if (sistema.isEmpty() || sistema.front().type() == QNetworkProxy::NoProxy ||
        sistema.front().type() == QNetworkProxy::DefaultProxy)
        return std::nullopt;
    return sistema.front();
}

QUrl urlDeProxy(const QNetworkProxy& proxy) {
    QUrl url;
    // Each type other than SOCKS5 is named "http".
    url.setScheme(proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5")
                                                             : QStringLiteral("http"));
    url.setHost(proxy.hostName());
    url.setPort(proxy.port());
    return url;
}

QString nombreProxy(const QNetworkProxy& proxy) {
    return urlDeProxy(proxy).toString();
}
