#include "update/integridad/archivo_cache.h"

#include "base/texto.h"

#include <QAnyStringView>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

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

/// Finds the entry a cache key names. Records come in the entries' order when this launcher wrote
/// them, so the entry after the last one found is tried first, without decoding the key; a map of
/// the paths is built only for a key that is not that one.
class BuscadorEntradas {
public:
    explicit BuscadorEntradas(const QList<Entrada>& entradas) : entradas_(entradas) {}

    const Entrada* siguienteSiEs(QByteArrayView clave) {
        if (siguiente_ < entradas_.size() &&
            QAnyStringView::equal(QUtf8StringView(clave), entradas_[siguiente_].ruta))
            return &entradas_[siguiente_++];
        return nullptr;
    }

    const Entrada* buscar(const QString& clave) {
        if (porRuta_.isEmpty() && !entradas_.isEmpty()) {
            porRuta_.reserve(entradas_.size());
            for (const Entrada& entrada : entradas_)
                porRuta_.insert(entrada.ruta, &entrada);
        }
        const Entrada* entrada = porRuta_.value(clave);
        if (entrada)
            siguiente_ = entrada - entradas_.data() + 1;
        return entrada;
    }

private:
    const QList<Entrada>& entradas_;
    qsizetype siguiente_ = 0;
    QHash<QStringView, const Entrada*> porRuta_;
};

} // namespace

QHash<QString, ItemCache> leerTextoCache(QByteArrayView contenido, const QList<Entrada>& entradas) {
    // The whole content is checked first, so that a sequence cut at the end gives no items; then
    // only the fields are decoded, never the whole text at once. An initial U+FEFF is the first
    // key's own character (the writer never adds a byte-order mark of its own), so it is kept.
    if (!contenido.isValidUtf8())
        return {};
    BuscadorEntradas buscador(entradas);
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
        const Entrada* entrada = buscador.siguienteSiEs(campos[0]);
        QString clave;
        if (!entrada) {
            clave = textoDe(campos[0]);
            entrada = buscador.buscar(clave);
        }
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

QByteArray textoCache(const QHash<QString, ItemCache>& cache, const QList<Entrada>& entradas) {
    // Items of entries first, in the entries' order, so that the next reading finds each
    // entry without a map of the paths; the others after them.
    QHash<QStringView, qsizetype> posicion;
    posicion.reserve(entradas.size());
    // From the last entry back, so that a path listed twice keeps its first place.
    for (qsizetype i = entradas.size() - 1; i >= 0; --i)
        posicion.insert(entradas[i].ruta, i);
    using Item = QHash<QString, ItemCache>::const_iterator;
    std::vector<std::optional<Item>> deEntradas(size_t(entradas.size()));
    std::vector<Item> otros;
    for (auto item = cache.cbegin(); item != cache.cend(); ++item) {
        if (const auto donde = posicion.constFind(item.key()); donde != posicion.cend())
            deEntradas[size_t(*donde)] = item;
        else
            otros.push_back(item);
    }
    QStringList registros;
    registros.reserve(cache.size());
    const auto anotar = [&registros](Item item) {
        registros.append(item.key() + u'\t' + QString::number(item->size) + u'\t' +
                         QString::number(item->tiempo) + u'\t' + item->hash);
    };
    for (const std::optional<Item>& item : deEntradas) {
        if (item)
            anotar(*item);
    }
    for (Item item : otros)
        anotar(item);
    return registros.join(u'\n').toUtf8();
}
