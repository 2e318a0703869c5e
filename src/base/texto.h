#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// Small text rules shared by the launcher's plain-text formats.

/// Removes spaces, tabs and other horizontal blanks at both ends (line breaks are not blanks).
QStringView recortarBlancos(QStringView texto);

/// Reads a signed 64-bit decimal: an optional "+" or "-", one or more ASCII digits, nothing
/// else. Empty when the text has any other form or the value is out of range.
std::optional<qint64> leerEntero(QStringView texto);
std::optional<qint64> leerEntero(QByteArrayView texto);

/// The value with that many decimals, as printf's "%.Nf" writes it in the C locale: the exact
/// binary value is rounded, so a tie such as 0.25 goes to the even digit ("0.2").
QString conDecimales(double valor, int decimales);

/// A moment given in milliseconds since 1970-01-01T00:00 of some clock (UTC, or local time with
/// its offset added) as that clock reads it, "yyyy-MM-ddTHH:mm:ss.zzz": what QDate's and QTime's
/// ISO forms give, at a small part of their cost.
QString horaIso(qint64 milisegundos);

/// A character that breaks a line or changes how the text around it reads on a terminal or in
/// a window although it prints nothing: a C0 control (tab included), DEL, a C1 control, the
/// line and paragraph separators, and the marks and overrides of text direction.
bool esControl(char16_t c);

/// The text with every character of esControl but the tab written as an escape: "\x1b" below
/// U+0100, "\u202e" above. Backslashes are left alone, so escaping twice changes nothing more.
QString escaparControles(QStringView texto);
/// The same; a text without controls comes back as it is, without a copy.
QString escaparControles(const QString& texto);

/// Parses a text as a URL the strict way (no blanks or other characters a URL may not hold).
/// Gives an invalid QUrl when the text is not a URL.
QUrl comoUrl(const QString& texto);
