#pragma once

#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <optional>

// The HTTP proxy of the launcher's requests: the one launcher.cfg names, or else the system's.

/// The proxy of a "proxy" setting, "http://[user:password@]host:port", credentials decoded;
/// nothing for an empty or unusable text.
std::optional<QNetworkProxy> proxyDeAjuste(const QString& texto);

/// The proxy a request for url goes through with this setting: the configured one, or the
/// system's choice (on Linux http_proxy, https_proxy and no_proxy; loopback addresses always go
/// direct); nothing when it goes direct.
std::optional<QNetworkProxy> proxyPara(const QUrl& url, const std::optional<QNetworkProxy>& ajuste);

/// The proxy's scheme ("http" or "socks5"), host and port as a URL, never with its user name
/// or password.
QUrl urlDeProxy(const QNetworkProxy& proxy);

/// "http://host:port": how the proxy is named to the player and in the log.
QString nombreProxy(const QNetworkProxy& proxy);
