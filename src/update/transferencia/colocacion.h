#pragma once

#include "base/plataforma.h"

#include <QList>
#include <QString>

// Placing verified part files keeps one promise, one file or many at a time: no file takes its
// final name before its bytes are on the disk, and its folder's entry is on the disk before the
// caller vouches for it (in the integrity cache). Many files share the cost: their file system
// is flushed once for all of them where it can be, and elsewhere their flushes are issued
// together, so that the file system commits them in a few transactions instead of one each.

/// A verified part file and the destination it replaces.
struct Colocacion {
    QString parte;
    QString destino;
    /// Nothing an earlier run left lies beside the part file (its folder is new, and no note
    /// was written there): no older file is held across the move and no note is looked for,
    /// lookups of missing names that lock the folder against the files being created in it.
    bool limpia = false;
    /// The part file may carry its version's attribute, which the placed file no longer needs.
    bool conVersion = true;
};

/// What became of one placement.
struct Colocada {
    enum class Paso { hecho, guardar, reemplazar };
    Paso paso = Paso::hecho;
    /// The errno of the step that failed; 0 when placed.
    int numero = 0;
    /// The placed file's size and time, as the integrity cache records them.
    MarcaArchivo marca;

    bool colocada() const { return paso == Paso::hecho; }
};

/// How the part files' bytes reach the disk before their moves.
enum class Vaciado {
    /// porSistema for a batch of at least archivosParaVaciarEnteros files, else porArchivo.
    segunLote,
    /// Each file system of the batch once, before the moves and again after them, where the
    /// system can (SistemasArchivos); otherwise as porArchivo.
    porSistema,
    /// Each part file's write-back started at once, then each flush awaited; each folder once
    /// after the moves.
    porArchivo,
};

/// A whole flush also writes what other programs left unflushed on that file system, which a
/// small batch would wait for at every flush: it pays only where many files share it.
constexpr qsizetype archivosParaVaciarEnteros = 16;

/// Flushes the part files' data, moves each flushed one over its destination in one rename (the
/// old file is never deleted beforehand), then flushes the folders' entries. A file whose flush
/// failed keeps its part file. Blocks: run it off the UI thread for a batch. The results follow
/// the lote's order.
QList<Colocada> colocarPartes(const QList<Colocacion>& lote, Vaciado vaciado = Vaciado::segunLote);

/// The failure of one placement, as the player reads it.
[[noreturn]] void lanzarFallo(const Colocacion& colocacion, const Colocada& colocada);

/// One file placed at once. Throws ErrorLocal.
void colocarParte(const QString& parte, const QString& destino);
