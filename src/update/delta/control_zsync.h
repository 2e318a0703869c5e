#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

/// The parts of a zsync control file (zsyncmake's format) that the block search needs. Its own
/// URL and file-name fields are not kept: blocks always come from the entry's remote URL.
struct ControlZsync {
    /// A power of two.
    qint64 tamBloque = 0;
    /// The described file's length.
    qint64 largo = 0;
    /// 2 when a weak match counts only together with the block after it.
    int seguidos = 1;
    /// Trailing bytes of the 4-byte weak checksum stored per block (1 to 4).
    int bytesSuma = 4;
    /// Leading bytes of the 16-byte MD4 stored per block (3 to 16).
    int bytesFuerte = 16;
    /// Per block: bytesSuma bytes of the weak checksum, then bytesFuerte bytes of MD4.
    QByteArray registros;

    /// Rounded up without adding first: any length, up to the largest, gives its count.
    qint64 bloques() const { return tamBloque ? largo / tamBloque + (largo % tamBloque != 0) : 0; }
    /// The weak checksum of a block, packed as SumaRodante::empaquetada(), with the bytes the
    /// file does not store left zero.
    std::uint32_t suma(qint64 bloque) const;
    /// The stored MD4 prefix of a block (bytesFuerte bytes).
    const unsigned char* fuerte(qint64 bloque) const;
    /// Keeps of a weak checksum what the file stores of it.
    std::uint32_t mascara() const;
};

/// The largest control file fetched: enough for a 16 GiB file at zsyncmake's defaults.
constexpr qint64 maximoControlZsync = 48LL << 20;
/// The most blocks a control file may describe; bounds the block table's memory.
constexpr qint64 maximoBloquesZsync = 1LL << 23;

/// Reads a control file for a file of `largoEsperado` bytes. Throws ErrorLauncher with the reason
/// when it is malformed, uses a strong checksum other than MD4, or is inconsistent (another
/// length, a block size that is not a power of two, a block count that does not match the data).
ControlZsync leerControlZsync(QByteArrayView texto, qint64 largoEsperado);
