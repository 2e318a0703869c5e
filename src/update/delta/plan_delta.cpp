/*
 * Converts between per-block origins and byte ranges of the new file, and keeps a text record of
 * the ranges a part file holds. Block b starts at b * tamBloque, and its end is cut at largo.
 * DiarioBloques writes two heading lines in empezar, appends ranges with anotar and checks
 * everything again in leer. The ranges leer returns keep the order of their lines; marcarEnParte
 * and prefijoCubierto sort a copy, while partesEn relies on its caller for order.
 */
#include "update/delta/plan_delta.h"

#include "base/error.h"
#include "update/transferencia/archivo_parte.h"

#include <QFile>

#include <algorithm>

namespace {

// leer compares this line whole, so changing the text makes it refuse every record written before.
const QByteArray cabecera = QByteArrayLiteral("velmora-bloques 1");

// With blocks of 4096 and largo 10000, block 2 ends at 10000, not 12288.
qint64 finDeBloque(qint64 bloque, qint64 tamBloque, qint64 largo) {
    return std::min((bloque + 1) * tamBloque, largo);
}

} // namespace

QList<RangoBytes> rangosQueFaltan(const OrigenBloques& origen, qint64 tamBloque, qint64 largo) {
    QList<RangoBytes> rangos;
    for (qint64 b = 0; b < origen.bloques(); ++b) {
        if (origen.de(b) != OrigenBloques::falta)
            continue;
        const qint64 inicio = b * tamBloque;
        const qint64 fin = finDeBloque(b, tamBloque, largo);
        // Blocks come in ascending order, so only the last range can touch this one: missing
        // blocks 0 and 1 of 4096 give [0, 8192).
        if (!rangos.isEmpty() && rangos.back().fin == inicio)
            rangos.back().fin = fin;
        else
            rangos.append({inicio, fin});
    }
    return rangos;
}

void marcarEnParte(OrigenBloques& origen, const QList<RangoBytes>& rangos, qint64 tamBloque,
                   qint64 largo) {
    QList<RangoBytes> ordenados = rangos;
    std::sort(ordenados.begin(), ordenados.end(),
              [](const RangoBytes& a, const RangoBytes& b) { return a.inicio < b.inicio; });
    // Merged first: a block may be covered by two ranges that touch.
    QList<RangoBytes> unidos;
    for (const RangoBytes& rango : ordenados) {
        if (rango.fin <= rango.inicio)
            continue;
        // The larger end wins, since a range may lie wholly inside the one before it.
        if (!unidos.isEmpty() && rango.inicio <= unidos.back().fin)
            unidos.back().fin = std::max(unidos.back().fin, rango.fin);
        else
            unidos.append(rango);
    }
    for (const RangoBytes& rango : unidos) {
        // Rounded up to the first block that starts inside the range. With blocks of 4096, [1000,
        // 9000) marks block 1 alone; block 2 is marked too if the file ends at 9000.
        for (qint64 b = (rango.inicio + tamBloque - 1) / tamBloque;
             b < origen.bloques() && b * tamBloque < rango.fin; ++b)
            if (finDeBloque(b, tamBloque, largo) <= rango.fin)
                origen.poner(b, OrigenBloques::enParte);
    }
}

qint64 prefijoEnParte(const OrigenBloques& origen, qint64 tamBloque, qint64 largo) {
    qint64 b = 0;
    while (b < origen.bloques() && origen.de(b) == OrigenBloques::enParte)
        ++b;
    // A short last block makes the product overshoot: 3 blocks of 4096 give 12288 for a file of
    // 10000.
    return std::min(b * tamBloque, largo);
}

qint64 bytesConOrigen(const OrigenBloques& origen, qint64 tamBloque, qint64 largo) {
    qint64 bytes = 0;
    for (qint64 b = 0; b < origen.bloques(); ++b)
        if (origen.de(b) != OrigenBloques::falta)
            bytes += finDeBloque(b, tamBloque, largo) - b * tamBloque;
    return bytes;
}

DiarioBloques::DiarioBloques(const QString& parte) : ruta_(diarioDe(parte)) {}

bool DiarioBloques::existe() const {
    if (!existe_)
        existe_ = QFile::exists(ruta_);
    return *existe_;
}

std::optional<QList<RangoBytes>> DiarioBloques::leer(const QString& hash, qint64 largo) const {
    QFile archivo(ruta_);
    if (!archivo.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Two complete lines already split into three pieces, hence the minimum of 3 below. The loop
    // skips the last piece even if it parses: "4096 81" may be "4096 8192" cut short.
    const QList<QByteArray> lineas = archivo.readAll().split('\n');
    // The last piece is a torn line or the empty text after the final line feed.
    if (lineas.size() < 3 || lineas[0] != cabecera ||
        lineas[1] != hash.toLatin1() + ' ' + QByteArray::number(largo))
        return std::nullopt;
    QList<RangoBytes> rangos;
    for (qsizetype i = 2; i + 1 < lineas.size(); ++i) {
        const QList<QByteArray> campos = lineas[i].split(' ');
        bool bienInicio = false;
        bool bienFin = false;
        // value() gives an empty array for a missing field, which fails to parse instead of
        // reading out of bounds.
        const RangoBytes rango{campos.value(0).toLongLong(&bienInicio),
                               campos.value(1).toLongLong(&bienFin)};
        // One bad line rejects the whole record, not just its own range.
        if (campos.size() != 2 || !bienInicio || !bienFin || rango.inicio < 0 ||
            rango.fin > largo || rango.fin < rango.inicio)
            return std::nullopt;
        rangos.append(rango);
    }
    return rangos;
}

void DiarioBloques::empezar(const QString& hash, qint64 largo, const QList<RangoBytes>& presentes) {
    QByteArray texto = cabecera + '\n' + hash.toLatin1() + ' ' + QByteArray::number(largo) + '\n';
    for (const RangoBytes& rango : presentes)
        texto += QByteArray::number(rango.inicio) + ' ' + QByteArray::number(rango.fin) + '\n';
    // Unknown if the write fails half-way.
    existe_.reset();
    escribir(texto, QIODevice::WriteOnly | QIODevice::Truncate);
    // Reached only if the write succeeded; after a throw, existe() asks the file system again.
    existe_ = true;
}

// Needs a record begun by empezar: appending to a missing file creates one without the heading
// lines, which leer refuses.
void DiarioBloques::anotar(RangoBytes rango) {
    escribir(QByteArray::number(rango.inicio) + ' ' + QByteArray::number(rango.fin) + '\n',
             QIODevice::WriteOnly | QIODevice::Append);
}

void DiarioBloques::borrar() {
    // A failed removal counts as success when there was no file to remove.
    existe_ = !QFile::remove(ruta_) && QFile::exists(ruta_);
}

void DiarioBloques::escribir(const QByteArray& lineas, QIODevice::OpenMode modo) {
    QFile archivo(ruta_);
    // Flushed here so that a write error still buffered by QFile is thrown, not lost when the file
    // closes.
    if (!archivo.open(modo) || archivo.write(lineas) != lineas.size() || !archivo.flush())
        throw ErrorPlataforma(archivo.errorString());
}

// For [100, 500) and the ranges [0, 200) and [300, 600), gives [100, 200) and [300, 500).
QList<RangoBytes> partesEn(RangoBytes rango, const QList<RangoBytes>& rangos) {
    QList<RangoBytes> partes;
    // The first range that ends past this one's start.
    for (auto r = std::upper_bound(rangos.begin(), rangos.end(), rango.inicio,
                                   [](qint64 x, const RangoBytes&r) { return x < r.fin; });
         r != rangos.end() && r->inicio < rango.fin; ++r)
        partes.append({std::max(rango.inicio, r->inicio), std::min(rango.fin, r->fin)});
    return partes;
}

qint64 prefijoCubierto(const QList<RangoBytes>& rangos) {
    QList<RangoBytes> ordenados = rangos;
    std::sort(ordenados.begin(), ordenados.end(),
              [](const RangoBytes& a, const RangoBytes& b) { return a.inicio < b.inicio; });
    qint64 prefijo = 0;
    for (const RangoBytes& rango : ordenados) {
        if (rango.inicio > prefijo)
            break;
        // [0, 100), [50, 80), [100, 200), [300, 400) give 200: the second must not shrink the
        // prefix, and the gap at 200 ends it.
        prefijo = std::max(prefijo, rango.fin);
    }
    return prefijo;
}
