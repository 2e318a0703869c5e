#include "ui/imagenes.h"

#include "settings/soporte.h"

#include <QFileInfo>

QImage cargarImagen(const QString& nombre) {
    const QString enRecursos = carpetaRecursos() + u'/' + nombre;
    if (QFileInfo::exists(enRecursos)) {
        QImage imagen(enRecursos);
        if (!imagen.isNull())
            return imagen;
    }
    return QImage(QStringLiteral(":/imagenes/") + nombre);
}
