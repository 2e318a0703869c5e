#pragma once

#include "update/manifiesto.h"

#include <QString>
#include <QStringList>

/// What the operator asks of a manifest.
struct PedidoManifiesto {
    /// The folder whose regular files the manifest lists, as they lie below the data folder.
    QString carpeta;
    /// Version label; no version line when empty.
    QString version;
    /// fnmatch(3) patterns over the relative path ("*" also crosses "/"): matching files get the
    /// flag "s" (fetched only when missing).
    QStringList soloSiFalta;
    /// Folder below the patch server's base URL that holds the files; written as the fifth field.
    QString prefijoRemoto;
    /// A file below carpeta that is left out (the manifest being written).
    QString excluido;
    /// Remote paths name each file's content-addressed object instead of the file.
    bool objetos = false;
};

/// One entry per regular file of the folder, sorted by path. Files are hashed in parallel on
/// every core. Throws ErrorLauncher when a path cannot be written in a manifest or a file cannot
/// be read.
QList<Entrada> generarEntradas(const PedidoManifiesto& pedido);
