#pragma once

#include <QByteArrayView>
#include <QString>

/// Bytes as lower-case hexadecimal text, two digits per byte, no separator.
QString hex(QByteArrayView bytes);
