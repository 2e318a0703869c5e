/*
 * Checks text helpers that escape control characters, parse integers, print fixed decimals, write
 * ISO timestamps and trim blanks. All but the trimming test walk a local table and give each row a
 * SCOPED_TRACE, so a failure names the row it came from. The rows sit at the edges: both limits of
 * qint64, rounding ties, and characters just outside each escaped class. The tests share no state
 * and can run in any order.
 */
#include "base/texto.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

TEST(EscaparControles, CadaControlSeEscribeComoEscapeYElRestoQuedaIgual) {
    const struct {
        QString texto;
        QString escapado;
    } casos[] = {
        {QStringLiteral("pack/\x1b[31mrojo"), QStringLiteral("pack/\\x1b[31mrojo")},
        {QStringLiteral("a\rb\nc"), QStringLiteral("a\\x0db\\x0ac")},
        {QString(QChar(0)) + "x", QStringLiteral("\\x00x")},
        {QStringLiteral("a\x7f"), QStringLiteral("a\\x7f")},
        {QStringLiteral("a\u0085b\u009f"), QStringLiteral("a\\x85b\\x9f")},
        {QStringLiteral("pack/\u202enib.exe"), QStringLiteral("pack/\\u202enib.exe")},
        {QStringLiteral("\u2028\u2029\u200e\u200f\u2066\u2069\u202a"),
         QStringLiteral("\\u2028\\u2029\\u200e\\u200f\\u2066\\u2069\\u202a")},
        // The tab separates fields where it belongs; the neighbours of each class are text.
        {QStringLiteral("a\tb"), QStringLiteral("a\tb")},
        {QStringLiteral("ñ\u00a0\u2027\u202f\u2065\u2070\\x1b"),
         QStringLiteral("ñ\u00a0\u2027\u202f\u2065\u2070\\x1b")},
        {QString::fromUtf8("\xf0\x9f\x8e\xae"), QString::fromUtf8("\xf0\x9f\x8e\xae")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        EXPECT_EQ(escaparControles(caso.texto), caso.escapado);
        // Escaping twice changes nothing more: the backslash it writes is not escaped itself, so a
        // \x1b already spelled as four characters passes through as text.
        EXPECT_EQ(escaparControles(caso.escapado), caso.escapado);
    }
}

TEST(LeerEntero, SoloSignoYDigitosDentroDeRango) {
    const struct {
        const char* texto;
        std::optional<qint64> valor;
    } casos[] = {
        {"12", 12},
        {"+12", 12},
        {"-5", -5},
        {"0007", 7},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"12 ", std::nullopt},
        {" 12", std::nullopt},
        {"1e6", std::nullopt},
        {"+-1", std::nullopt},
        {"١٢", std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        // The text goes through fromUtf8 so that the Arabic-Indic digits arrive as real digit
        // characters, which must still be refused: only ASCII digits count.
        EXPECT_EQ(leerEntero(QString::fromUtf8(caso.texto)), caso.valor);
    }
}

// Exact ties go to the even digit: 0.25 gives 0.2, 0.75 gives 0.8 and 2.5 gives 2. 0.35 is no tie,
// since its nearest double lies just below it, so it gives 0.3.
TEST(ConDecimales, RedondeaElValorBinarioComoPrintf) {
    const struct {
        double valor;
        int decimales;
        const char* texto;
    } casos[] = {
        {0.25, 1, "0.2"}, {0.75, 1, "0.8"},      {0.35, 1, "0.3"},
        {2.25, 1, "2.2"}, {1231.5, 1, "1231.5"}, {-0.25, 1, "-0.2"},
        {0.0, 1, "0.0"},  {2.5, 0, "2"},         {1e20, 1, "100000000000000000000.0"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        EXPECT_EQ(conDecimales(caso.valor, caso.decimales), caso.texto);
    }
}

TEST(HoraIso, EscribeLoQueQtEscribe) {
    const qint64 casos[] = {
        0,               // 1970-01-01T00:00:00.000
        951782400000,    // 2000-02-29, a leap day of a century year
        1798761599999,   // the last millisecond of 2026
        1798761600001,   // and the first ones of 2027
        -1,              // a clock set before 1970
        253402300799999, // 9999-12-31T23:59:59.999
    };
    for (const qint64 ms : casos) {
        SCOPED_TRACE(ms);
        const QDateTime momento = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        // Date and time are joined by hand because Qt would add a Z to a whole UTC QDateTime, and
        // horaIso writes no zone.
        EXPECT_EQ(horaIso(ms), momento.date().toString(Qt::ISODate) + u'T' +
                                   momento.time().toString(Qt::ISODateWithMs));
    }
}

TEST(RecortarBlancos, QuitaBlancosHorizontalesYNoSaltos) {
    // The no-break space and the em space are trimmed like tabs and spaces, while the blank inside
    // the value stays.
    EXPECT_EQ(recortarBlancos(u" \t\u00a0valor x\u2003 "), u"valor x");
    EXPECT_EQ(recortarBlancos(u"\nvalor\n"), u"\nvalor\n");
    EXPECT_EQ(recortarBlancos(u"  "), u"");
}

} // namespace
