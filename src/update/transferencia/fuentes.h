#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

/// Where the bytes of files come from: the mirrors in the order listed, then the patch server
/// itself (the manifest and its signature only ever come from the server). The source that
/// served last serves the next attempt, of this file or another; one that fails an attempt is
/// passed over for the next, and after the server comes the first mirror again. A part file
/// begun on one source may be continued on another: the whole file's hash checks it.
class Fuentes {
public:
    /// Mirrors that are not absolute URLs with a host are left out; baseUrl is always kept.
    Fuentes(const QStringList& espejos, const QString& baseUrl);

    /// The source for the next attempt, as an index.
    int actual() const { return actual_; }
    /// The base URL of a source; ends with "/" like baseUrl.
    const QString& base(int fuente) const { return bases_[fuente]; }
    /// The base URL of a source fit for the log: without user name or password.
    const QString& nombre(int fuente) const { return nombres_[fuente]; }
    /// The URL of a file's remote path on a source.
    QUrl url(int fuente, const QString& remota) const { return urlDe(bases_[fuente], remota); }
    /// base + the remote path, each piece percent-encoded with the URL-path character set.
    static QUrl urlDe(const QString& base, const QString& remota);
    /// An attempt on this source failed. Only the current source moves on: another transfer
    /// that failed on an older one (files fetched side by side) does not skip a good source.
    void fallo(int fuente);

    /// The list the sources were built from, to tell whether the settings changed since.
    bool deLista(const QStringList& espejos, const QString& baseUrl) const;

private:
    QStringList espejos_;
    QString baseUrl_;
    QStringList bases_;
    QStringList nombres_;
    int actual_ = 0;
};
