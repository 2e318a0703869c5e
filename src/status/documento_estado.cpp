/*
 * Turns the body of the status document into a DocumentoEstado. Only a body that does not parse,
 * or whose top level is not an object, gives no result; below that, each member has its own
 * reader, which replaces an unexpected type with a fallback. The news list is stricter than its
 * contents: its elements must be objects, but their members may be of whatever type, as textoDe
 * turns them into text.
 */
#include "status/documento_estado.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

bool leerOnline(const QJsonValue& valor) {
    if (valor.isBool())
        return valor.toBool();
    // A number also counts, as online unless it is 0; a string such as "true" means offline.
    return valor.isDouble() && valor.toDouble() != 0;
}

qint64 leerJugadores(const QJsonValue& valor) {
    if (!valor.isDouble())
        return 0;
    // A whole number within 64 bits is exact as an integer; anything else loses its fraction.
    const qint64 entero = valor.toInteger(std::numeric_limits<qint64>::min());
    // The minimum doubles as the mark for "not a whole 64-bit number". A genuine -2^63 also goes
    // on below, where it saturates to the same value.
    if (entero != std::numeric_limits<qint64>::min())
        return entero;
    // Past the 64-bit range (2^63 and -2^63 are exact doubles) the count saturates.
    const double truncado = std::trunc(valor.toDouble());
    // NaN would slip past both range tests below, and converting it to an integer is undefined.
    if (std::isnan(truncado))
        return 0;
    if (truncado >= 0x1p63)
        return std::numeric_limits<qint64>::max();
    if (truncado <= -0x1p63)
        return std::numeric_limits<qint64>::min();
    // In range by now, so the conversion is defined: 3.7 gives 3 and -3.7 gives -3.
    return qint64(truncado);
}

/// A news member as text: strings as they are, anything else as readable JSON (a whole number
/// as its digits).
QString textoDe(const QJsonValue& valor) {
    switch (valor.type()) {
    case QJsonValue::String:
        return valor.toString();
    case QJsonValue::Undefined:
        // A missing member gives empty text, while an explicit null gives the word "null".
        return {};
    case QJsonValue::Bool:
        return valor.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Double: {
        const qint64 entero = valor.toInteger(std::numeric_limits<qint64>::min());
        if (entero != std::numeric_limits<qint64>::min())
            return QString::number(entero);
        // Fractions and numbers past 64 bits get the fewest digits that read back as the same
        // double, so 0.1 stays "0.1".
        return QString::number(valor.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(valor.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(valor.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

QList<Noticia> leerNoticias(const QJsonValue& valor) {
    QList<Noticia> noticias;
    if (!valor.isArray())
        return noticias;
    for (const QJsonValue& elemento : valor.toArray()) {
        // One element of another kind voids the whole list.
        if (!elemento.isObject())
            return {};
        const QJsonObject noticia = elemento.toObject();
        // Filled by position: the order must follow that of Noticia's fields.
        noticias.append({textoDe(noticia.value(QStringLiteral("title"))),
                         textoDe(noticia.value(QStringLiteral("category"))),
                         textoDe(noticia.value(QStringLiteral("date"))),
                         textoDe(noticia.value(QStringLiteral("url")))});
    }
    return noticias;
}

} // namespace

std::optional<DocumentoEstado> leerDocumentoEstado(const QByteArray& cuerpo) {
    QJsonParseError error;
    const QJsonDocument documento = QJsonDocument::fromJson(cuerpo, &error);
    if (error.error != QJsonParseError::NoError || !documento.isObject())
        return std::nullopt;
    const QJsonObject raiz = documento.object();
    const QJsonValue discord = raiz.value(QStringLiteral("discord"));
    return DocumentoEstado{leerOnline(raiz.value(QStringLiteral("online"))),
                           leerJugadores(raiz.value(QStringLiteral("players"))),
                           discord.isString() ? discord.toString() : QString(),
                           leerNoticias(raiz.value(QStringLiteral("news")))};
}
