#include "update/archivo_cache.h"

#include "settings/texto.h"

#include <QStringDecoder>
#include <QStringList>

#include <array>

QHash<QString, ItemCache> leerTextoCache(const QByteArray& contenido) {
    // Stateless, so that a sequence cut at the end is an error; an initial U+FEFF is the first
    // key's own character (the writer never adds a byte-order mark), so it is kept.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString texto = utf8(contenido);
    if (utf8.hasError())
        return {};
    QHash<QString, ItemCache> cache;
    for (QStringView linea : QStringView(texto).tokenize(u'\n')) {
        // A record has exactly four fields; a fifth is enough to know the line is not one.
        std::array<QStringView, 5> campos;
        qsizetype cuantos = 0;
        for (QStringView campo : linea.tokenize(u'\t')) {
            campos[cuantos++] = campo;
            if (cuantos == qsizetype(campos.size()))
                break;
        }
        if (cuantos != 4)
            continue;
        const std::optional<qint64> size = leerEntero(campos[1]);
        const std::optional<qint64> tiempo = leerEntero(campos[2]);
        if (!size || !tiempo)
            continue;
        cache.insert(campos[0].toString(), {*size, *tiempo, campos[3].toString()});
    }
    return cache;
}

QByteArray textoCache(const QHash<QString, ItemCache>& cache) {
    QStringList registros;
    registros.reserve(cache.size());
    for (auto item = cache.cbegin(); item != cache.cend(); ++item) {
        registros.append(item.key() + u'\t' + QString::number(item->size) + u'\t' +
                         QString::number(item->tiempo) + u'\t' + item->hash);
    }
    return registros.join(u'\n').toUtf8();
}
