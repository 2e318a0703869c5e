#include "ui/cifras.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

struct Agrupacion {
    qsizetype primero = 3; ///< digits of the rightmost group
    qsizetype resto = 3;   ///< digits of every group to its left
    qsizetype minimo = 1;  ///< digits left of the first group needed before any grouping
};

// QLocale knows the locale's grouping but only shows it through toString, whose Qt 6.4 form
// joins the leftmost groups where the locale wants at least two digits before the first
// separator ("1000.000" in Spanish). The group sizes are read from the rightmost groups of a
// long number, which that fault leaves alone; the minimum from whether 1000 is grouped.
std::optional<Agrupacion> agrupacionDe(const QLocale& idioma, const QString& separador) {
    const QStringList grupos = idioma.toString(qint64(1234567890123)).split(separador);
    if (grupos.size() < 3)
        return std::nullopt;
    Agrupacion a;
    a.primero = grupos.last().size();
    a.resto = grupos[grupos.size() - 2].size();
    a.minimo = idioma.toString(qint64(1000)).contains(separador) ? 1 : 2;
    if (a.primero <= 0 || a.resto <= 0)
        return std::nullopt;
    return a;
}

QString agrupar(const QString& cifras, const Agrupacion& a, const QString& separador) {
    if (cifras.size() < a.primero + a.minimo)
        return cifras;
    QString salida = cifras.right(a.primero);
    qsizetype quedan = cifras.size() - a.primero;
    while (quedan > 0) {
        const qsizetype n = std::min(a.resto, quedan);
        salida.prepend(cifras.mid(quedan - n, n) + separador);
        quedan -= n;
    }
    return salida;
}

} // namespace

QString textoCifra(qint64 numero, const QLocale& idioma) {
    const QString deQt = idioma.toString(numero);
    const QString separador = idioma.groupSeparator();
    if (separador.isEmpty() || idioma.numberOptions().testFlag(QLocale::OmitGroupSeparator))
        return deQt;
    const std::optional<Agrupacion> agrupacion = agrupacionDe(idioma, separador);
    if (!agrupacion)
        return deQt;
    // Sign and digits as the locale writes them (its own digits, its own minus sign).
    QString texto = deQt;
    texto.remove(separador);
    qsizetype inicio = 0;
    while (inicio < texto.size() && !texto[inicio].isDigit())
        ++inicio;
    qsizetype fin = inicio;
    while (fin < texto.size() && texto[fin].isDigit())
        ++fin;
    return texto.left(inicio) + agrupar(texto.mid(inicio, fin - inicio), *agrupacion, separador) +
           texto.mid(fin);
}
