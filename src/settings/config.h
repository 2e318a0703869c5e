#pragma once

#include <QString>
#include <QStringList>

/// The launcher's settings, read once from launcher.cfg, with a built-in default for each.
struct Config {
    /// Base URL of the patch server; the manifest and every file are fetched relative to it.
    QString baseUrl = urlBasePorDefecto();
    /// Base URL of the server's web site (status document, links); ends with "/" or is empty.
    QString siteUrl;
    /// File name of the manifest, relative to baseUrl.
    QString manifiesto = QStringLiteral("manifest_mac.txt");
    /// Name of the game client inside the data folder.
    QString juego = QStringLiteral("VELMORA.app");
    /// Bandwidth cap of file downloads in bytes per second; 0 = none.
    qint64 limite = 0;
    /// minisign public keys (base64 "RW…" lines); with any, every manifest must be signed by one.
    QStringList claves = clavesPorDefecto();
    /// Days after which a manifest signature counts as expired; 0 for never.
    qint64 caducidad = 0;
    /// More base URLs laid out like baseUrl, each ending with "/": file parts are fetched from
    /// them first, in this order; the manifest and its signature never are.
    QStringList espejos{};
    /// How many file transfers may run at once, each on its own connection; 1 keeps the
    /// manifest's order, one file after another.
    int paralelas = 1;
    /// HTTP proxy of every request, "http://[user:password@]host:port"; empty for the system's
    /// settings.
    QString proxy{};

    /// Reads launcher.cfg beside the executable, or else in the resources folder. Never fails:
    /// a missing, unreadable or non-UTF-8 file leaves every setting at its default.
    static Config leer();
    /// The same from explicit folders: the one beside the executable and the resources one.
    static Config leer(const QString& carpetaJunto, const QString& carpetaRecursos);
    /// The same from a list of folders: the first that holds launcher.cfg is read.
    static Config leer(const QStringList& carpetas);
    /// The settings a launcher.cfg of this content gives; defaults when it is not UTF-8.
    static Config deContenido(const QByteArray& contenido);

    static QString urlBasePorDefecto();
    /// The keys compiled in (the CMake setting VELMORA_CLAVES).
    static QStringList clavesPorDefecto();
    /// Splits a list of keys at blanks and commas.
    static QStringList separarClaves(QStringView texto);

    bool operator==(const Config&) const = default;
};
