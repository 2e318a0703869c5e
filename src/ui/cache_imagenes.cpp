#include "ui/cache_imagenes.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <memory>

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

/// The cache file mapped into memory, kept while an image shows its bytes.
using Mapa = std::shared_ptr<QFile>;

void soltarMapa(void* mapa) {
    delete static_cast<Mapa*>(mapa);
}

/// The next image of the file, its pixels where they lie in the mapping at datos.
std::optional<QImage> leerImagen(QDataStream& entrada, const Mapa& mapa, const uchar* datos) {
    qint32 ancho = 0, alto = 0, formato = 0;
    qreal densidad = 0;
    entrada >> ancho >> alto >> formato >> densidad;
    if (entrada.status() == QDataStream::Ok && ancho == 0 && alto == 0 &&
        formato == QImage::Format_Invalid)
        return QImage();
    if (entrada.status() != QDataStream::Ok || formato <= QImage::Format_Invalid ||
        formato >= QImage::NImageFormats || ancho <= 0 || alto <= 0 || ancho > 16384 ||
        alto > 16384 || !(densidad > 0))
        return std::nullopt;
    // The lines as QImage lays them out, each padded to 32 bits, which is also the alignment
    // it needs of pixels it does not own.
    const QImage::Format forma = QImage::Format(formato);
    const qsizetype porLinea =
        ((qsizetype(ancho) * QImage::toPixelFormat(forma).bitsPerPixel() + 31) >> 5) << 2;
    const qsizetype bytes = porLinea * alto;
    const qint64 desde = entrada.device()->pos();
    if (entrada.skipRawData(int(bytes)) != bytes)
        return std::nullopt;
    QImage imagen;
    if (desde % 4 == 0) {
        auto* dueno = new Mapa(mapa);
        imagen = QImage(datos + desde, ancho, alto, porLinea, forma, soltarMapa, dueno);
        if (imagen.isNull())
            delete dueno;
    } else {
        // Behind a key of a length that is no multiple of 4: a copy of its own.
        imagen = QImage(ancho, alto, forma);
        if (!imagen.isNull())
            std::memcpy(imagen.bits(), datos + desde, std::size_t(bytes));
    }
    if (imagen.isNull())
        return std::nullopt;
    imagen.setDevicePixelRatio(densidad);
    return imagen;
}

} // namespace

std::optional<ImagenesVista> leer(const QString& archivo, const QByteArray& clave) {
    // Mapped rather than read: copying 3 MiB into new memory took a fault per page, longer than
    // the window's first frame waits for anything else.
    const auto mapa = std::make_shared<QFile>(archivo);
    if (!mapa->open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 largo = mapa->size();
    const uchar* datos = mapa->map(0, largo);
    if (!datos)
        return std::nullopt;
    QDataStream entrada(QByteArray::fromRawData(reinterpret_cast<const char*>(datos), largo));
    quint32 marcaLeida = 0;
    QByteArray claveLeida;
    entrada >> marcaLeida >> claveLeida;
    if (entrada.status() != QDataStream::Ok || marcaLeida != marca || claveLeida != clave)
        return std::nullopt;
    std::optional<QImage> logo = leerImagen(entrada, mapa, datos);
    std::optional<QImage> fondo = logo ? leerImagen(entrada, mapa, datos) : std::nullopt;
    // Bytes after the last image mean a file of another layout under the same mark.
    if (!fondo || !entrada.atEnd())
        return std::nullopt;
    // The pages are touched here, on the worker, not by the window's first frame.
    for (qint64 i = 0; i < largo; i += 4096)
        static_cast<void>(static_cast<const volatile uchar*>(datos)[i]);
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
