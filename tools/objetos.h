#pragma once

#include "update/manifiesto.h"

#include <QString>

/// Content-addressed publishing: the patch server's folder holds every file once as
/// objetos/ab/abcdef…, named by its SHA-256, so that a name never changes meaning and a cache in
/// front of the server may keep an object for ever.

/// "objetos/" + the first two hex digits + "/" + the hash: where the object of that hash lies
/// below the server's folder, and the remote path its entries carry.
QString rutaObjeto(const QString& hash);

/// Puts the file of every entry (below carpetaJuego at its ruta) into carpetaServidor at its
/// remote path, which must be its object path. An object already there with the right size is
/// left alone. Objects are hard links to the published files where the file system allows, and
/// copies that appear under their name only once complete otherwise; both are made read-only, so
/// that overwriting a published file in place fails instead of changing an object. Returns the
/// number of objects written; throws ErrorLauncher with the system's reason.
int publicarObjetos(const QString& carpetaJuego, const QString& carpetaServidor,
                    const QList<Entrada>& entradas);

/// Keeps a copy of a manifest among carpetaServidor/publicaciones/, so that a later pruning
/// knows which releases came when.
void registrarPublicacion(const QString& carpetaServidor, const QString& manifiesto);

/// Removes the objects (and the files beside them named after them) that no manifest of the
/// newest `conservar` releases lists, and the records of older releases. Returns the number of
/// objects removed; throws ErrorLauncher, removing nothing, when a record cannot be read.
int podarObjetos(const QString& carpetaServidor, int conservar);
