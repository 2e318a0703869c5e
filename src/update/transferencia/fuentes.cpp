/*
 * Turns the configured mirrors and server into a list of bases, with log names under the same
 * indexes. Callers build URLs by index and report failures by it, which moves the current index
 * round.
 */
#include "update/transferencia/fuentes.h"

#include "base/texto.h"

namespace {

bool esBaseAbsoluta(const QString& base) {
    const QUrl url = comoUrl(base);
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

} // namespace

Fuentes::Fuentes(const QStringList& espejos, const QString& baseUrl)
    : espejos_(espejos), baseUrl_(baseUrl) {
    for (const QString& espejo : espejos)
        if (esBaseAbsoluta(espejo))
            bases_.append(espejo);
    // Added unchecked, so the list is never empty and the modulo in fallo() never divides by zero.
    bases_.append(baseUrl);
    // Every attempt names its source in the log.
    for (const QString& base : bases_) {
        const QUrl url = comoUrl(base);
        nombres_.append(url.isValid() ? url.toDisplayString(QUrl::RemoveUserInfo) : base);
    }
}

QUrl Fuentes::urlDe(const QString& base, const QString& remota) {
    // Empty pieces are dropped: "/a//b c" becomes "a/b%20c".
    QStringList piezas;
    for (const QString& pieza : remota.split(u'/', Qt::SkipEmptyParts))
        piezas.append(QString::fromLatin1(QUrl::toPercentEncoding(pieza, "!$&'()*+,=:@")));
    return comoUrl(base + piezas.join(u'/'));
}

void Fuentes::fallo(int fuente) {
    if (fuente == actual_)
        actual_ = (actual_ + 1) % int(bases_.size());
}

// Compares the mirrors as given, including those the constructor left out.
bool Fuentes::deLista(const QStringList& espejos, const QString& baseUrl) const {
    return espejos == espejos_ && baseUrl == baseUrl_;
}
