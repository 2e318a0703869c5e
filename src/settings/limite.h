#pragma once

#include <QStringView>

#include <optional>

/// Reads a bandwidth cap in bytes per second: ASCII digits, optionally followed by K, M or G
/// (either case; binary multiples, so "4M" is 4 × 2^20). Blanks between number and suffix are
/// allowed. Empty for any other form or a value past what 64 bits hold; "0" means no cap.
std::optional<qint64> leerLimite(QStringView texto);
