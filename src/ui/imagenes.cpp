#include "ui/imagenes.h"

#include "settings/soporte.h"
#include "ui/barra_superior.h"
#include "ui/vista_launcher.h"

#include <QFileInfo>

QImage cargarImagen(const QString& nombre) {
    return cargarImagen(nombre, carpetasImagenes());
}

QImage cargarImagen(const QString& nombre, const QStringList& carpetas) {
    for (const QString& carpeta : carpetas) {
        const QString ruta = carpeta + u'/' + nombre;
        if (!QFileInfo::exists(ruta))
            continue;
        QImage imagen(ruta);
        if (!imagen.isNull())
            return imagen;
    }
    return QImage(QStringLiteral(":/imagenes/") + nombre);
}

ImagenesVista prepararImagenesVista(const QStringList& carpetas, qreal densidad) {
    ImagenesVista imagenes;
    imagenes.fondo = cargarImagen(QStringLiteral("guerrero.jpg"), carpetas);
    imagenes.logo = cargarImagen(QStringLiteral("logo.png"), carpetas);
    imagenes.fondoCompuesto =
        componerFondo(imagenes.fondo, VistaLauncher::tamano.width(), densidad);
    return imagenes;
}
