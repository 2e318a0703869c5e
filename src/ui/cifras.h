#pragma once

#include <QLocale>
#include <QString>

/// A whole number with the digit grouping of the locale, as its speakers write it: a group
/// separator every three digits (or as the locale groups), and none in a four-digit number
/// where the locale leaves those whole ("1287" but "12.345" and "1.000.000" in Spanish).
QString textoCifra(qint64 numero, const QLocale& idioma);
