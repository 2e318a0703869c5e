#pragma once

#include "support/resumen.h"
#include "update/manifiesto.h"

#include <QByteArray>
#include <QString>

/// The manifest's entry for these bytes at ruta, fetched from remota (ruta itself when empty).
inline Entrada entradaDe(const QByteArray& bytes,
                         const QString& ruta = QStringLiteral("pack/root.pck"),
                         const QString& remota = {}) {
    Entrada entrada;
    entrada.hash = sha256(bytes);
    entrada.size = bytes.size();
    entrada.ruta = ruta;
    entrada.remota = remota.isEmpty() ? ruta : remota;
    return entrada;
}
