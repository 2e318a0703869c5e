/*
 * Builds old and new files for delta tests and works out how many bytes of the new one a delta
 * must fetch. Edit positions refer to the old file throughout, and zsyncmake runs as a separate
 * process.
 */
#include "zsync_prueba.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

QByteArray bytesAleatorios(qint64 largo, quint32 semilla) {
    // Rounded up to whole 32-bit words for the generator, then cut: 5 bytes are made as 8.
    QByteArray datos((largo + 3) / 4 * 4, Qt::Uninitialized);
    QRandomGenerator(semilla).fillRange(reinterpret_cast<quint32*>(datos.data()), datos.size() / 4);
    datos.truncate(largo);
    return datos;
}

QByteArray editar(QByteArray viejo, std::vector<Edicion> ediciones) {
    std::sort(ediciones.begin(), ediciones.end(),
              [](const Edicion& a, const Edicion& b) { return a.posicion > b.posicion; });
    for (const Edicion& edicion : ediciones)
        viejo.replace(edicion.posicion, edicion.quitar, edicion.poner);
    return viejo;
}

qint64 bytesTocados(std::vector<Edicion> ediciones, qint64 largoNuevo, qint64 tamBloque) {
    std::sort(ediciones.begin(), ediciones.end(),
              [](const Edicion& a, const Edicion& b) { return a.posicion < b.posicion; });
    // A set, so a block touched by two edits counts once.
    std::set<qint64> bloques;
    qint64 desplazamiento = 0;
    for (const Edicion& edicion : ediciones) {
        // The place in the new file: an earlier edit putting 10 bytes for 4 moves this one by 6.
        const qint64 inicio = edicion.posicion + desplazamiento;
        // A removal leaves a seam between the bytes before and after it.
        const qint64 fin = inicio + std::max<qint64>(edicion.poner.size(), 1);
        // Starting one byte early takes in the block before the edit: with blocks of 4096, a
        // removal at 4096 touches blocks 0 and 1.
        for (qint64 b = std::max<qint64>(inicio - 1, 0) / tamBloque; b * tamBloque < fin; ++b)
            bloques.insert(b);
        desplazamiento += edicion.poner.size() - edicion.quitar;
    }
    qint64 bytes = 0;
    // The last block may be short: of 5000 bytes, block 1 holds 904.
    for (const qint64 b : bloques)
        bytes += std::min(tamBloque, largoNuevo - b * tamBloque);
    return bytes;
}

QByteArray controlDeZsyncmake(const QString& archivo) {
    const QFileInfo info(archivo);
    QTemporaryDir salida;
    QProcess proceso;
    proceso.setWorkingDirectory(info.absolutePath());
    proceso.start(QStringLiteral("zsyncmake"),
                  {QStringLiteral("-u"), info.fileName(), QStringLiteral("-o"),
                   salida.filePath(QStringLiteral("c.zsync")), info.fileName()});
    if (!proceso.waitForFinished(60'000) || proceso.exitCode() != 0) {
        ADD_FAILURE() << "zsyncmake failed: " << proceso.readAllStandardError().toStdString();
        return {};
    }
    QFile control(salida.filePath(QStringLiteral("c.zsync")));
    control.open(QIODevice::ReadOnly);
    return control.readAll();
}
