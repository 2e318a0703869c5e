#include "ui/imagenes.h"

#include "settings/soporte.h"
#include "ui/barra_superior.h"
#include "ui/cache_imagenes.h"
#include "ui/vista_launcher.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>

#include <cstdio>
#include <limits>

namespace {

const QString nombreFondo = QStringLiteral("guerrero.jpg");
const QString nombreLogo = QStringLiteral("logo.png");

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

/// Where an image is looked for, in order: the file in each folder that holds one, then the
/// compiled copy.
QStringList rutasDe(const QString& nombre, const QStringList& carpetas) {
    QStringList rutas;
    for (const QString& carpeta : carpetas) {
        const QString ruta = carpeta + u'/' + nombre;
        if (QFileInfo::exists(ruta))
            rutas.append(ruta);
    }
    rutas.append(QStringLiteral(":/imagenes/") + nombre);
    return rutas;
}

/// What the artwork is made from: the program, the density and where each file comes from. A
/// file in a folder counts by its bytes (replaced in place, it keeps its name and may keep its
/// time); a compiled copy is part of the program. Qt's BLAKE2b: its SHA-256 took 2.4 ms for the
/// two files, longer than the rest of the start-up before the window, and OpenSSL's first digest
/// in a process sets up its providers, longer still.
QByteArray claveDe(const QStringList& carpetas, qreal densidad, const QByteArray& programa) {
    QCryptographicHash resumen(QCryptographicHash::Blake2b_256);
    resumen.addData(programa + '\0' + QByteArray::number(densidad, 'g', 17) + '\0' +
                    QByteArray::number(VistaLauncher::tamano.width()));
    for (const QString& nombre : {nombreLogo, nombreFondo}) {
        const QString ruta = rutasDe(nombre, carpetas).front();
        resumen.addData('\0' + ruta.toUtf8() + '\0');
        if (ruta.startsWith(u':'))
            continue;
        QFile archivo(ruta);
        if (archivo.open(QIODevice::ReadOnly))
            resumen.addData(archivo.readAll());
    }
    return resumen.result();
}

/// The first of rutasDe that decodes.
QImage buscar(const QString& nombre, const QStringList& carpetas, int alto) {
    for (const QString& ruta : rutasDe(nombre, carpetas)) {
        QImage imagen = leer(ruta, alto);
        if (!imagen.isNull())
            return imagen;
    }
    return {};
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
    QFuture<QImage> logo =
        QtConcurrent::run([carpetas] { return cargarImagen(nombreLogo, carpetas); });
    ImagenesVista imagenes;
    imagenes.fondoCompuesto =
        componerFondo(cargarFondo(carpetas, densidad), VistaLauncher::tamano.width(), densidad);
    imagenes.logo = logo.result();
    return imagenes;
}

ImagenesVista prepararImagenesVista(const QStringList& carpetas, qreal densidad,
                                    const QString& cache, const QByteArray& programa) {
    const QByteArray clave = claveDe(carpetas, densidad, programa);
    if (std::optional<ImagenesVista> guardadas = cacheImagenes::leer(cache, clave))
        return std::move(*guardadas);
    ImagenesVista imagenes = prepararImagenesVista(carpetas, densidad);
    // Only the next start is slower without it.
    if (!cacheImagenes::escribir(cache, clave, imagenes))
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("No se pudo guardar la copia de las imágenes en %1.")
                         .arg(cache)
                         .toUtf8()
                         .constData());
    return imagenes;
}
