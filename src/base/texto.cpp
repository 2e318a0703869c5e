#include "base/texto.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace {

bool esBlanco(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool hayQueEscapar(QChar c) {
    return c != u'\t' && esControl(c.unicode());
}

} // namespace

bool esControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x200e || c == 0x200f || c == 0x2028 ||
           c == 0x2029 || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString escaparControles(const QString& texto) {
    if (std::none_of(texto.begin(), texto.end(), hayQueEscapar))
        return texto;
    return escaparControles(QStringView(texto));
}

QString escaparControles(QStringView texto) {
    if (std::none_of(texto.begin(), texto.end(), hayQueEscapar))
        return texto.toString();
    QString escapado;
    escapado.reserve(texto.size() + 8);
    for (const QChar c : texto) {
        if (!hayQueEscapar(c))
            escapado += c;
        else if (c.unicode() < 0x100)
            escapado += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            escapado += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
    }
    return escapado;
}

QStringView recortarBlancos(QStringView texto) {
    qsizetype inicio = 0;
    qsizetype fin = texto.size();
    while (inicio < fin && esBlanco(texto[inicio]))
        ++inicio;
    while (fin > inicio && esBlanco(texto[fin - 1]))
        --fin;
    return texto.sliced(inicio, fin - inicio);
}

namespace {

char16_t unidad(QChar c) {
    return c.unicode();
}

char16_t unidad(char c) {
    // Going through uchar keeps a byte such as 0xE9 at 233; a signed char would widen to 0xFFE9.
    return uchar(c);
}

template <typename Vista> std::optional<qint64> enteroDe(Vista texto) {
    qsizetype i = 0;
    const char16_t primero = texto.isEmpty() ? u'\0' : unidad(texto[0]);
    const bool negativo = primero == u'-';
    if (primero == u'+' || primero == u'-')
        i = 1;
    if (i == texto.size())
        return std::nullopt;
    // Accumulate towards the negative side: its range is one larger than the positive one.
    qint64 valor = 0;
    for (; i < texto.size(); ++i) {
        const char16_t c = unidad(texto[i]);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digito = c - u'0';
        // Tested before the multiplication, because signed overflow is undefined. For digit 8 the
        // bound is -922337203685477580, and a valor equal to it still gives exactly the minimum;
        // for digit 9 the bound is one higher, so the same valor is refused.
        if (valor < (std::numeric_limits<qint64>::min() + digito) / 10)
            return std::nullopt;
        valor = valor * 10 - digito;
    }
    if (!negativo) {
        // The minimum has no positive counterpart: "9223372036854775808" without a minus ends
        // here, since negating it would overflow.
        if (valor == std::numeric_limits<qint64>::min())
            return std::nullopt;
        valor = -valor;
    }
    return valor;
}

} // namespace

std::optional<qint64> leerEntero(QStringView texto) {
    return enteroDe(texto);
}

std::optional<qint64> leerEntero(QByteArrayView texto) {
    return enteroDe(texto);
}

QUrl comoUrl(const QString& texto) {
    return QUrl(texto, QUrl::StrictMode);
}

QString horaIso(qint64 milisegundos) {
    using namespace std::chrono;
    const sys_time<milliseconds> momento{milliseconds(milisegundos)};
    const sys_days dia = floor<days>(momento);
    const year_month_day fecha(dia);
    const hh_mm_ss hora(momento - dia);
    char texto[48];
    const int largo = std::snprintf(
        texto, sizeof texto, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", int(fecha.year()),
        unsigned(fecha.month()), unsigned(fecha.day()), int(hora.hours().count()),
        int(hora.minutes().count()), int(hora.seconds().count()), int(hora.subseconds().count()));
    return QString::fromLatin1(texto, largo);
}

QString conDecimales(double valor, int decimales) {
    // Qt's own formatting rounds the shortest decimal form half up (0.25 gives "0.3").
    char texto[400];
    const auto fin =
        std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::fixed, decimales);
    // The largest double has 309 digits before the point, so 400 characters leave room for a sign,
    // the point and 89 decimals. A longer result gives an empty string.
    if (fin.ec != std::errc())
        return {};
    return QString::fromLatin1(texto, fin.ptr - texto);
}
