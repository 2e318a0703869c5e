#include "update/archivo_cache.h"

#include "settings/texto.h"

#include <QAnyStringView>
#include <QStringList>

#include <array>

namespace {

// QString::fromUtf8 drops a leading byte-order mark; here every U+FEFF is part of the text.
QString textoDe(QByteArrayView utf8) {
    constexpr QByteArrayView bom("\xEF\xBB\xBF");
    qsizetype marcas = 0;
    while (utf8.sliced(marcas * bom.size()).startsWith(bom))
        ++marcas;
    if (marcas == 0)
        return QString::fromUtf8(utf8);
    return QString(marcas, QChar(0xFEFF)) + QString::fromUtf8(utf8.sliced(marcas * bom.size()));
}

} // namespace

QHash<QString, ItemCache> leerTextoCache(QByteArrayView contenido, const QList<Entrada>& entradas) {
    // The whole content is checked first, so that a sequence cut at the end gives no items; then
    // only the fields are decoded, never the whole text at once. An initial U+FEFF is the first
    // key's own character (the writer never adds a byte-order mark of its own), so it is kept.
    if (!contenido.isValidUtf8())
        return {};
    QHash<QStringView, const Entrada*> porRuta;
    porRuta.reserve(entradas.size());
    for (const Entrada& entrada : entradas)
        porRuta.insert(entrada.ruta, &entrada);
    QHash<QString, ItemCache> cache;
    cache.reserve(contenido.count('\n') + 1);
    for (qsizetype inicio = 0; inicio < contenido.size();) {
        qsizetype fin = contenido.indexOf('\n', inicio);
        if (fin < 0)
            fin = contenido.size();
        const QByteArrayView linea = contenido.sliced(inicio, fin - inicio);
        inicio = fin + 1;
        // A record has exactly four fields; a fifth is enough to know the line is not one.
        std::array<QByteArrayView, 5> campos;
        qsizetype cuantos = 0;
        for (qsizetype desde = 0; cuantos < qsizetype(campos.size());) {
            const qsizetype tab = linea.indexOf('\t', desde);
            campos[cuantos++] = linea.sliced(desde, (tab < 0 ? linea.size() : tab) - desde);
            if (tab < 0)
                break;
            desde = tab + 1;
        }
        if (cuantos != 4)
            continue;
        const std::optional<qint64> size = leerEntero(campos[1]);
        const std::optional<qint64> tiempo = leerEntero(campos[2]);
        if (!size || !tiempo)
            continue;
        QString clave = textoDe(campos[0]);
        const Entrada* entrada = porRuta.value(clave);
        if (!entrada) {
            cache.insert(std::move(clave), {*size, *tiempo, textoDe(campos[3])});
            continue;
        }
        const bool mismoHash = QAnyStringView::equal(QUtf8StringView(campos[3]), entrada->hash);
        cache.insert(entrada->ruta,
                     {*size, *tiempo, mismoHash ? entrada->hash : textoDe(campos[3])});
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
