#pragma once

#include "update/manifiesto.h"

#include <QByteArray>
#include <QList>
#include <QString>

/// The control file zsyncmake 0.6.2 writes for `archivo` when given `url` as its URL (-u): the
/// same header lines (Filename, MTime, Blocksize, Length, Hash-Lengths, URL, SHA-1) and the same
/// per-block weak checksum and MD4, cut to the lengths zsyncmake chooses for the file's size.
/// Throws ErrorLauncher when the file cannot be read.
QByteArray generarControlZsync(const QString& archivo, const QString& url);

/// Writes the control file of every entry of at least `minimo` bytes: beside its file below
/// carpetaJuego ("ruta.zsync"), or with `carpetaObjetos` beside its object there, where the
/// launcher asks for it (the remote path followed by ".zsync"). Files are read in parallel.
/// Returns the number written; throws ErrorLauncher with the system's reason.
int escribirControlesZsync(const QString& carpetaJuego, const QString& carpetaObjetos,
                           const QList<Entrada>& entradas, qint64 minimo);
