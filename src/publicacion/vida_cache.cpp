/*
 * Works out from an answer's headers how many seconds a shared cache may reuse it, and whether it
 * came through one. Cache-Control is read first, piece by piece, and Expires only if it gave no
 * answer. Zero means stale at once, while an empty optional means the headers set no lifetime.
 */
#include "publicacion/vida_cache.h"

#include <QDateTime>

namespace {

// Empty means another directive; "max-age=60" gives 60. The size check must precede the index, and
// requiring "=" right after the name rejects longer names.
std::optional<qint64> segundosDe(QByteArrayView directiva, QByteArrayView nombre) {
    if (!directiva.startsWith(nombre) || directiva.size() <= nombre.size() ||
        directiva[nombre.size()] != '=')
        return std::nullopt;
    QByteArray valor = directiva.sliced(nombre.size() + 1).toByteArray();
    // The size check keeps a lone quote, which both starts and ends the value, from being cut to a
    // negative length.
    if (valor.startsWith('"') && valor.endsWith('"') && valor.size() >= 2)
        valor = valor.mid(1, valor.size() - 2);
    bool bien = false;
    const qint64 segundos = valor.toLongLong(&bien);
    // A delta that does not read counts as none: the answer is stale at once.
    return bien && segundos >= 0 ? segundos : 0;
}

// "Sun, 06 Nov 1994 08:49:37 GMT": Qt's RFC 2822 reader takes the zone only as an offset.
QDateTime fechaHttp(const QByteArray& texto) {
    QString fecha = QString::fromLatin1(texto).trimmed();
    // Cutting three characters leaves the space before the offset.
    if (fecha.endsWith(u" GMT"))
        fecha = fecha.chopped(3) + QStringLiteral("+0000");
    return QDateTime::fromString(fecha, Qt::RFC2822Date);
}

} // namespace

std::optional<qint64> vidaEnCache(const CabeceraHttp& cabecera) {
    std::optional<qint64> maxAge;
    std::optional<qint64> sMaxAge;
    for (const QByteArray& parte : cabecera.valor("cache-control").toLower().split(',')) {
        const QByteArray directiva = parte.trimmed();
        if (directiva == "no-store" || directiva == "no-cache" || directiva == "private" ||
            directiva.startsWith("no-cache=") || directiva.startsWith("private="))
            return 0;
        // A repeated directive overwrites the earlier value, so the last one counts.
        if (const auto segundos = segundosDe(directiva, "s-maxage"))
            sMaxAge = segundos;
        else if (const auto segundos = segundosDe(directiva, "max-age"))
            maxAge = segundos;
    }
    if (sMaxAge)
        return sMaxAge;
    if (maxAge)
        return maxAge;
    if (!cabecera.tiene("expires"))
        return std::nullopt;
    const QDateTime expira = fechaHttp(cabecera.valor("expires"));
    const QDateTime fecha = fechaHttp(cabecera.valor("date"));
    // An Expires that does not read means "already stale".
    if (!expira.isValid())
        return 0;
    const QDateTime desde = fecha.isValid() ? fecha : QDateTime::currentDateTimeUtc();
    // An Expires five minutes after Date gives 300; one before it gives 0, not a negative
    // lifetime.
    return std::max<qint64>(0, desde.secsTo(expira));
}

bool pasoPorCache(const CabeceraHttp& cabecera) {
    return cabecera.tiene("age") || cabecera.tiene("via") || cabecera.tiene("x-cache") ||
           cabecera.tiene("cf-cache-status");
}
