/*
 * Builds zsync control files, singly or for a list of entries in parallel. The file's size alone
 * fixes the block size and the hash lengths; one pass over the contents then feeds the whole-file
 * SHA-1 and collects a weak sum and an MD4 prefix per block. The text header is put in front of
 * those records last, because it carries the SHA-1.
 */
#include "update/delta/escritura_zsync.h"

#include "base/error.h"
#include "base/resumen.h"
#include "update/delta/suma_rodante.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QtConcurrent>

#include <cmath>

namespace {

/// zsyncmake's block size: 2048 below 10^8 bytes, 4096 from there.
qint64 tamBloquePara(qint64 largo) {
    return largo < 100000000 ? 2048 : 4096;
}

// The numbers of the Hash-Lengths line, in its order: blocks that must match in a row, then the
// bytes kept of the weak sum and of the MD4.
struct Longitudes {
    int seguidos;
    int suma;
    int fuerte;
};

/// zsyncmake's choice, with its arithmetic: natural logarithms in double precision, the integer
/// quotient len / blocksize, ceil for two of the lengths and truncation for the third.
Longitudes longitudesPara(qint64 largo, qint64 tamBloque) {
    const int seguidos = largo > tamBloque ? 2 : 1;
    const double l = std::log(double(largo));
    const double bloques = double(1 + largo / tamBloque);
    int suma =
        int(std::ceil(((l + std::log(double(tamBloque))) / std::log(2.0) - 8.6) / seguidos / 8));
    // The packed sum has 32 bits, so there are at most 4 bytes to write. A 1 MiB file gives (20 +
    // 11 - 8.6) / 2 / 8 = 1.4, rounded up to 2.
    suma = std::clamp(suma, 2, 4);
    int fuerte = int(std::ceil((20 + (l + std::log(bloques)) / std::log(2.0)) / seguidos / 8));
    // A lower bound not divided by seguidos. For 50,000,000 bytes (24,415 blocks) fuerte is 60.15
    // / 16 rounded up, 4, while this is 42.5 / 8 cut to 5, so 5 bytes are kept.
    const int fuerte2 = int((7.9 + (20 + std::log(bloques) / std::log(2.0))) / 8);
    return {seguidos, suma, std::max(fuerte, fuerte2)};
}

/// zsyncmake writes strftime("%a, %d %b %Y %H:%M:%S %z") of the time in UTC, in the C locale.
QByteArray fechaRfc(const QDateTime& tiempo) {
    // The conversion to UTC is what makes the fixed " +0000" true.
    return QLocale::c()
               .toString(tiempo.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
               .toLatin1() +
           " +0000";
}

[[noreturn]] void fallarLectura(const QString& archivo, const QString& motivo) {
    throw ErrorLauncher(QStringLiteral("no se pudo leer %1: %2").arg(archivo, motivo));
}

} // namespace

QByteArray generarControlZsync(const QString& archivo, const QString& url) {
    QFile entrada(archivo);
    if (!entrada.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fallarLectura(archivo, entrada.errorString());
    // The length is fixed here for the header and the loop: bytes added later are not read, and a
    // file that shrinks meanwhile ends in a read of 0 bytes, which throws.
    const qint64 largo = entrada.size();
    const qint64 tamBloque = tamBloquePara(largo);
    const Longitudes longitudes = longitudesPara(largo, tamBloque);

    // Whole blocks per read; a short last block is padded with zeros for its sums only.
    const qint64 porLectura = (1 << 20) / tamBloque * tamBloque;
    QByteArray buffer(porLectura, Qt::Uninitialized);
    auto* datos = reinterpret_cast<unsigned char*>(buffer.data());
    QByteArray registros;
    registros.reserve((largo / tamBloque + 1) * (longitudes.suma + longitudes.fuerte));
    Resumen sha1(Resumen::Algoritmo::sha1);
    Resumen md4(Resumen::Algoritmo::md4);
    for (qint64 hecho = 0; hecho < largo;) {
        const qint64 leidos = entrada.read(buffer.data(), std::min(porLectura, largo - hecho));
        if (leidos <= 0)
            fallarLectura(archivo, entrada.errorString());
        // Fed before the padding, so the SHA-1 covers the file's own bytes only.
        sha1.agregar(QByteArrayView(datos, leidos));
        // Rounds up to whole blocks: 5000 bytes in blocks of 2048 become 6144, with 1144 zeros. It
        // fits the buffer because porLectura is itself a multiple of tamBloque.
        const qint64 relleno = (leidos + tamBloque - 1) / tamBloque * tamBloque;
        std::memset(datos + leidos, 0, size_t(relleno - leidos));
        for (qint64 b = 0; b < relleno; b += tamBloque) {
            // With suma = 2, a packed sum of 0x11223344 is written as the bytes 33 44.
            const std::uint32_t suma = SumaRodante::de(datos + b, size_t(tamBloque)).empaquetada();
            unsigned char fuerte[Resumen::largoDe(Resumen::Algoritmo::md4)];
            md4.resumir(QByteArrayView(datos + b, tamBloque), fuerte);
            // The trailing bytes of the big-endian sum, then the leading bytes of MD4.
            for (int i = longitudes.suma - 1; i >= 0; --i)
                registros.append(char(suma >> (8 * i)));
            registros.append(reinterpret_cast<const char*>(fuerte), longitudes.fuerte);
        }
        hecho += leidos;
    }

    QByteArray texto = "zsync: 0.6.2\n";
    texto += "Filename: " + QFileInfo(archivo).fileName().toUtf8() + '\n';
    texto += "MTime: " + fechaRfc(QFileInfo(archivo).lastModified()) + '\n';
    texto += "Blocksize: " + QByteArray::number(tamBloque) + '\n';
    texto += "Length: " + QByteArray::number(largo) + '\n';
    texto += "Hash-Lengths: " + QByteArray::number(longitudes.seguidos) + ',' +
             QByteArray::number(longitudes.suma) + ',' + QByteArray::number(longitudes.fuerte) +
             '\n';
    texto += "URL: " + url.toUtf8() + '\n';
    texto += "SHA-1: " + sha1.terminar().toHex() + '\n';
    // The empty line ends the header; the binary records start right after it.
    texto += '\n';
    return texto + registros;
}

// Each worker returns an empty text on success. The first failure in entry order is thrown only
// after all entries were tried, so control files already written stay in place.
int escribirControlesZsync(const QString& carpetaJuego, const QString& carpetaObjetos,
                           const QList<Entrada>& entradas, qint64 minimo) {
    QList<Entrada> grandes;
    for (const Entrada& entrada : entradas)
        if (entrada.size >= minimo)
            grandes.append(entrada);
    const QDir juego(carpetaJuego);
    const QDir objetos(carpetaObjetos);
    // Failures come back as texts: QtConcurrent passes on only its own exception type.
    const QStringList fallos =
        QtConcurrent::blockingMapped(grandes, [&](const Entrada& entrada) -> QString {
            const QString destino = (carpetaObjetos.isEmpty() ? juego.filePath(entrada.ruta)
                                                              : objetos.filePath(entrada.remota)) +
                                    QStringLiteral(".zsync");
            try {
                // Relative to the control file, which lies beside the file it describes.
                const QByteArray control = generarControlZsync(
                    juego.filePath(entrada.ruta), QFileInfo(entrada.remota).fileName());
                // QSaveFile replaces the destination only on commit, so a failed or short write
                // leaves an earlier control file as it was.
                QSaveFile salida(destino);
                if (!salida.open(QIODevice::WriteOnly) || salida.write(control) != control.size() ||
                    !salida.commit())
                    return QStringLiteral("no se pudo escribir %1: %2")
                        .arg(destino, salida.errorString());
            } catch (const ErrorLauncher& error) {
                return error.mensaje();
            }
            return {};
        });
    for (const QString& fallo : fallos)
        if (!fallo.isEmpty())
            throw ErrorLauncher(fallo);
    return int(grandes.size());
}
