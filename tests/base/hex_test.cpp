/*
 * Checks the lowercase hexadecimal text that hex() makes from raw bytes and from a digest.
 */
#include "base/hex.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

TEST(Hex, DosDigitosEnMinusculaPorByte) {
    EXPECT_EQ(hex(QByteArray()), "");
    // The explicit length keeps the leading zero byte, where a C string would end.
    EXPECT_EQ(hex(QByteArray("\x00\xab", 2)), "00ab");
    EXPECT_EQ(hex(QByteArray("\x0f\xf0\x7f", 3)), "0ff07f");
}

TEST(Hex, DeUnResumenSha256DaSesentaYCuatroDigitos) {
    const QByteArray resumen = QCryptographicHash::hash("", QCryptographicHash::Sha256);
    EXPECT_EQ(hex(resumen), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

} // namespace
