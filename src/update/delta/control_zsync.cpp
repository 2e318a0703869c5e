/*
 * Turns the bytes of a zsync control file into a ControlZsync and reads single blocks' checksums
 * back out of it. leerControlZsync walks the header line by line to the blank line, then keeps the
 * rest as a packed table of equal records, which suma and fuerte index with the sizes the header
 * gave. Those two do not check the block number: it must be below bloques(). A failed check throws
 * through rechazar, so no half-filled control is returned.
 */
#include "update/delta/control_zsync.h"

#include "base/error.h"

#include <QList>

#include <algorithm>

namespace {

[[noreturn]] void rechazar(const QString& motivo) {
    throw ErrorLauncher(QStringLiteral("archivo de control no válido: ") + motivo);
}

// toLongLong reports empty, non-numeric and overflowing text through bien; the sign tests also
// refuse "+5" and "-0", which it would accept.
qint64 numero(QByteArrayView texto, const char* campo) {
    bool bien = false;
    const qint64 valor = texto.toLongLong(&bien);
    if (!bien || valor < 0 || texto.startsWith('+') || texto.startsWith('-'))
        rechazar(QStringLiteral("%1 %2").arg(QLatin1String(campo), QString::fromLatin1(texto)));
    return valor;
}

void leerLongitudes(QByteArrayView valor, ControlZsync& control) {
    const QList<QByteArray> partes = valor.toByteArray().split(',');
    if (partes.size() != 3)
        rechazar(QStringLiteral("Hash-Lengths ") + QString::fromLatin1(valor));
    control.seguidos = int(numero(partes[0], "Hash-Lengths"));
    control.bytesSuma = int(numero(partes[1], "Hash-Lengths"));
    control.bytesFuerte = int(numero(partes[2], "Hash-Lengths"));
    // suma() relies on at most 4 bytes to fit its 32-bit result, and 16 bytes are a whole MD4.
    if (control.seguidos < 1 || control.seguidos > 2 || control.bytesSuma < 1 ||
        control.bytesSuma > 4 || control.bytesFuerte < 3 || control.bytesFuerte > 16)
        rechazar(QStringLiteral("Hash-Lengths ") + QString::fromLatin1(valor));
}

} // namespace

// Records lie back to back: with 2 + 5 bytes each, block 3 starts at byte 21. The bytes are read
// high byte first, so 0x12 0x34 gives 0x1234.
std::uint32_t ControlZsync::suma(qint64 bloque) const {
    const auto* p = reinterpret_cast<const unsigned char*>(registros.constData()) +
                    bloque * (bytesSuma + bytesFuerte);
    std::uint32_t valor = 0;
    for (int i = 0; i < bytesSuma; ++i)
        valor = valor << 8 | p[i];
    return valor;
}

const unsigned char* ControlZsync::fuerte(qint64 bloque) const {
    return reinterpret_cast<const unsigned char*>(registros.constData()) +
           bloque * (bytesSuma + bytesFuerte) + bytesSuma;
}

// Two stored bytes give 0xFFFF. Four are handled apart because shifting a 32-bit value by 32 is
// undefined.
std::uint32_t ControlZsync::mascara() const {
    return bytesSuma >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytesSuma)) - 1;
}

ControlZsync leerControlZsync(QByteArrayView texto, qint64 largoEsperado) {
    ControlZsync control;
    qsizetype pos = 0;
    bool primera = true;
    bool conBloque = false;
    bool conLargo = false;
    for (;;) {
        const qsizetype fin = texto.indexOf('\n', pos);
        if (fin < 0)
            rechazar(QStringLiteral("cabecera sin terminar"));
        QByteArrayView linea = texto.sliced(pos, fin - pos);
        pos = fin + 1;
        if (linea.endsWith('\r'))
            linea.chop(1);
        if (linea.isEmpty())
            break;
        const qsizetype dosPuntos = linea.indexOf(": ");
        if (dosPuntos <= 0)
            rechazar(QStringLiteral("línea ") +
                     QString::fromLatin1(linea.first(std::min<qsizetype>(linea.size(), 80))));
        const QByteArrayView clave = linea.first(dosPuntos);
        const QByteArrayView valor = linea.sliced(dosPuntos + 2);
        // Works both ways: the first line must be the zsync one, and a later zsync line is refused
        // too.
        if (primera != (clave == "zsync"))
            rechazar(QStringLiteral("no empieza por zsync:"));
        primera = false;
        if (clave == "Blocksize") {
            control.tamBloque = numero(valor, "Blocksize");
            conBloque = true;
        } else if (clave == "Length") {
            control.largo = numero(valor, "Length");
            conLargo = true;
        } else if (clave == "Hash-Lengths") {
            leerLongitudes(valor, control);
        } else if (clave == "Strong-Hash-Algorithm" && valor != "MD4") {
            rechazar(QStringLiteral("suma fuerte ") + QString::fromLatin1(valor));
        } else if (clave == "Z-Map2") {
            // The map of a compressed copy sits inline, right after its line.
            const qint64 entradas = numero(valor, "Z-Map2");
            // Dividing what is left, instead of multiplying the count, cannot overflow: with 10
            // bytes left, 2 entries pass and 3 do not.
            if (entradas > (texto.size() - pos) / 4)
                rechazar(QStringLiteral("Z-Map2 más largo que el archivo"));
            pos += entradas * 4;
        }
        // The URLs, the file name, the time and the SHA-1 are not used: the manifest says
        // where the file is and what its SHA-256 must be.
    }
    // The flags tell a missing Length from a Length of 0, which an empty file has.
    if (!conBloque || !conLargo)
        rechazar(QStringLiteral("faltan Blocksize o Length"));
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 6144 & 6143
    // is 4096. The search takes its shift from this.
    if (control.tamBloque < 16 || control.tamBloque > (1 << 24) ||
        (control.tamBloque & (control.tamBloque - 1)) != 0)
        rechazar(QStringLiteral("tamaño de bloque %1").arg(control.tamBloque));
    if (control.largo != largoEsperado)
        rechazar(QStringLiteral("describe %1 bytes, no %2").arg(control.largo).arg(largoEsperado));
    if (control.bloques() > maximoBloquesZsync)
        rechazar(QStringLiteral("%1 bloques").arg(control.bloques()));
    // Computed after the whole header, since Hash-Lengths may follow Length or be absent, leaving
    // 4 + 16. For 10000 bytes in blocks of 4096 that is 3 records, 60 bytes.
    const qint64 esperado = control.bloques() * (control.bytesSuma + control.bytesFuerte);
    if (texto.size() - pos != esperado)
        rechazar(QStringLiteral("%1 bytes de sumas para %2 bloques")
                     .arg(texto.size() - pos)
                     .arg(control.bloques()));
    // A deep copy, so the control does not depend on the caller's buffer.
    control.registros = texto.sliced(pos).toByteArray();
    return control;
}
