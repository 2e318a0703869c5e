#include "ui/imagenes.h"

#include "settings/soporte.h"

#include <QFileInfo>

QImage cargarImagen(const QString& nombre) {
    for (const QString& carpeta : carpetasImagenes()) {
        const QString ruta = carpeta + u'/' + nombre;
        if (!QFileInfo::exists(ruta))
            continue;
        QImage imagen(ruta);
        if (!imagen.isNull())
            return imagen;
    }
    return QImage(QStringLiteral(":/imagenes/") + nombre);
}
