/*
 * Compares the text made for a number with exact strings for named locales, so the language of the
 * machine plays no part. It covers zero, negative numbers, locales that leave four digits
 * ungrouped and a locale told to leave out separators.
 */
#include "ui/cifras.h"

#include <gtest/gtest.h>

namespace {

// Qt 6.4 alone writes 1000000 as "1000.000" in Spanish and "1000 000" in Polish.
TEST(TextoCifra, AgrupaComoElIdiomaDelJugador) {
    // A no-break space looks like an ordinary one on screen, so it is built from its code point.
    const QString nbsp(QChar(0x00A0));
    // Spanish and Polish leave 1287 whole and begin to group at five digits, while English and
    // German already group it. A million needs two separators, so a missing one shows there but
    // could not in 12345.
    const struct {
        const char* idioma;
        qint64 numero;
        QString texto;
    } casos[] = {
        {"es_ES", 0, QStringLiteral("0")},
        {"es_ES", 999, QStringLiteral("999")},
        {"es_ES", 1287, QStringLiteral("1287")},
        {"es_ES", 12345, QStringLiteral("12.345")},
        {"es_ES", 1000000, QStringLiteral("1.000.000")},
        {"es_ES", 1234567890, QStringLiteral("1.234.567.890")},
        {"es_ES", -1234567, QStringLiteral("-1.234.567")},
        {"en_US", 1287, QStringLiteral("1,287")},
        {"en_US", 1000000, QStringLiteral("1,000,000")},
        {"de_DE", 1287, QStringLiteral("1.287")},
        {"de_DE", 1000000, QStringLiteral("1.000.000")},
        {"pl_PL", 1287, QStringLiteral("1287")},
        {"pl_PL", 12345, QStringLiteral("12") + nbsp + QStringLiteral("345")},
        {"pl_PL", 1000000,
         QStringLiteral("1") + nbsp + QStringLiteral("000") + nbsp + QStringLiteral("000")},
        // Groups of two left of the first three stay as the locale has them.
        {"hi_IN", 1000000, QStringLiteral("10,00,000")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.idioma << " " << caso.numero);
        EXPECT_EQ(textoCifra(caso.numero, QLocale(QString::fromLatin1(caso.idioma))), caso.texto);
    }
}

TEST(TextoCifra, SinSeparadorCuandoElIdiomaLoOmite) {
    QLocale idioma(QStringLiteral("de_DE"));
    // The option is held by the QLocale object and not by its name, so it must be honoured from
    // the object passed in. The C locale leaves separators out by default.
    idioma.setNumberOptions(QLocale::OmitGroupSeparator);
    EXPECT_EQ(textoCifra(1000000, idioma), QStringLiteral("1000000"));
    EXPECT_EQ(textoCifra(1000000, QLocale::c()), QStringLiteral("1000000"));
}

} // namespace
