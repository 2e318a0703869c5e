/*
 * Converts bytes to hexadecimal text; 0x0A 0xFF gives "0aff".
 */
#include "base/hex.h"

#include <QByteArray>

QString hex(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex());
}
