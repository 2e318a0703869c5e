#include "ui/cache_imagenes.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cacheImagenes {

namespace {

constexpr quint32 marca = 0x564c4d31; // "VLM1": the layout below

// A missing image is kept as a null one: no size, no format.
bool escribirImagen(QDataStream& salida, const QImage& imagen) {
    salida << qint32(imagen.width()) << qint32(imagen.height()) << qint32(imagen.format())
           << imagen.devicePixelRatio();
    const auto bytes = imagen.sizeInBytes();
    return salida.writeRawData(reinterpret_cast<const char*>(imagen.constBits()), int(bytes)) ==
           bytes;
}

std::optional<QImage> leerImagen(QDataStream& entrada) {
    qint32 ancho = 0, alto = 0, formato = 0;
    qreal densidad = 0;
    entrada >> ancho >> alto >> formato >> densidad;
    if (entrada.status() == QDataStream::Ok && ancho == 0 && alto == 0 &&
        formato == QImage::Format_Invalid)
        return QImage();
    if (entrada.status() != QDataStream::Ok || formato <= QImage::Format_Invalid ||
        formato >= QImage::NImageFormats || ancho < 0 || alto < 0 || ancho > 16384 ||
        alto > 16384 || !(densidad > 0))
        return std::nullopt;
    QImage imagen(ancho, alto, QImage::Format(formato));
    if (imagen.isNull())
        return std::nullopt;
    const auto bytes = imagen.sizeInBytes();
    if (entrada.readRawData(reinterpret_cast<char*>(imagen.bits()), int(bytes)) != bytes)
        return std::nullopt;
    imagen.setDevicePixelRatio(densidad);
    return imagen;
}

} // namespace

std::optional<ImagenesVista> leer(const QString& archivo, const QByteArray& clave) {
    QFile origen(archivo);
    if (!origen.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream entrada(&origen);
    quint32 marcaLeida = 0;
    QByteArray claveLeida;
    entrada >> marcaLeida >> claveLeida;
    if (entrada.status() != QDataStream::Ok || marcaLeida != marca || claveLeida != clave)
        return std::nullopt;
    std::optional<QImage> logo = leerImagen(entrada);
    std::optional<QImage> fondo = logo ? leerImagen(entrada) : std::nullopt;
    // Bytes after the last image mean a file of another layout under the same mark.
    if (!fondo || !entrada.atEnd())
        return std::nullopt;
    return ImagenesVista{std::move(*logo), std::move(*fondo)};
}

bool escribir(const QString& archivo, const QByteArray& clave, const ImagenesVista& imagenes) {
    QDir().mkpath(QFileInfo(archivo).path());
    QSaveFile destino(archivo);
    if (!destino.open(QIODevice::WriteOnly))
        return false;
    QDataStream salida(&destino);
    salida << marca << clave;
    if (!escribirImagen(salida, imagenes.logo) || !escribirImagen(salida, imagenes.fondoCompuesto))
        return false;
    return salida.status() == QDataStream::Ok && destino.commit();
}

} // namespace cacheImagenes
