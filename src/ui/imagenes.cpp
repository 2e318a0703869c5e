#include "ui/imagenes.h"

#include "settings/soporte.h"
#include "ui/barra_superior.h"
#include "ui/vista_launcher.h"

#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>

#include <limits>

namespace {

const QString nombreFondo = QStringLiteral("guerrero.jpg");

/// The image at ruta; a JPEG at least twice as high as alto decodes at the smallest of a half,
/// a quarter or an eighth of its size that is still as high, which its decoder does natively.
QImage leer(const QString& ruta, int alto) {
    QImageReader lector(ruta);
    const QSize tamano = lector.size();
    int divisor = 1;
    while (divisor < 8 && tamano.height() / (divisor * 2) >= alto)
        divisor *= 2;
    if (divisor > 1 && lector.format() == "jpeg")
        lector.setScaledSize(QSize(tamano.width() / divisor, tamano.height() / divisor));
    return lector.read();
}

QImage buscar(const QString& nombre, const QStringList& carpetas, int alto) {
    for (const QString& carpeta : carpetas) {
        const QString ruta = carpeta + u'/' + nombre;
        if (!QFileInfo::exists(ruta))
            continue;
        QImage imagen = leer(ruta, alto);
        if (!imagen.isNull())
            return imagen;
    }
    return leer(QStringLiteral(":/imagenes/") + nombre, alto);
}

} // namespace

QImage cargarImagen(const QString& nombre) {
    return cargarImagen(nombre, carpetasImagenes());
}

QImage cargarImagen(const QString& nombre, const QStringList& carpetas) {
    return buscar(nombre, carpetas, std::numeric_limits<int>::max());
}

QImage cargarFondo(const QStringList& carpetas, qreal densidad) {
    return buscar(nombreFondo, carpetas, qCeil(altoFondo * sobreescalaFondo * densidad));
}

ImagenesVista prepararImagenesVista(const QStringList& carpetas, qreal densidad) {
    QFuture<QImage> logo = QtConcurrent::run(
        [carpetas] { return cargarImagen(QStringLiteral("logo.png"), carpetas); });
    ImagenesVista imagenes;
    imagenes.fondoCompuesto =
        componerFondo(cargarFondo(carpetas, densidad), VistaLauncher::tamano.width(), densidad);
    imagenes.logo = logo.result();
    return imagenes;
}
