#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

/// Looks up one of the launcher's images: the file of that name in the resources folder, so an
/// operator can replace it; else the copy compiled into the program; else a null image.
QImage cargarImagen(const QString& nombre);
/// The same, looking in these folders (carpetasImagenes() read beforehand, for a worker thread).
QImage cargarImagen(const QString& nombre, const QStringList& carpetas);

/// The background scene, looked up as cargarImagen does, decoded no larger than the artwork band
/// needs at densidad: a JPEG decodes at a half, a quarter or an eighth of its size in a fraction
/// of the time. Safe on any thread.
QImage cargarFondo(const QStringList& carpetas, qreal densidad);

/// The view's artwork, decoded and its background band composed, ready before the view exists:
/// at start-up this work runs on worker threads beside the rest of the start-up.
struct ImagenesVista {
    QImage logo;
    /// The background band at the pixel density it was composed for.
    QImage fondoCompuesto;
};

/// Decodes the artwork from these folders and composes the background band at densidad, the
/// logo on a worker of its own. Safe on any thread: it only decodes and paints into images.
ImagenesVista prepararImagenesVista(const QStringList& carpetas, qreal densidad);
/// The same through the file cache (cache_imagenes.h): what it holds when it was made from the
/// same artwork files, at the same density, by the same build of the program (programa names
/// it); else made anew and stored there for the next start.
ImagenesVista prepararImagenesVista(const QStringList& carpetas, qreal densidad,
                                    const QString& cache, const QByteArray& programa);
