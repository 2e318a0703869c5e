#pragma once

// Files for delta tests: pseudo-random content, edits of it, and control files made by zsync's
// own zsyncmake.

#include <QByteArray>
#include <QString>

#include <vector>

/// Pseudo-random bytes, the same for the same seed.
QByteArray bytesAleatorios(qint64 largo, quint32 semilla);

/// One edit of a file: at `posicion`, `quitar` bytes are replaced by `poner`.
struct Edicion {
    qint64 posicion = 0;
    qint64 quitar = 0;
    QByteArray poner;
};

/// The file after the edits, applied from the last position to the first so that each position
/// refers to the original file.
QByteArray editar(QByteArray viejo, std::vector<Edicion> ediciones);

/// Bytes of the new file's blocks that hold any edited byte or the seam of a removal: what
/// cannot come from the old file.
qint64 bytesTocados(std::vector<Edicion> ediciones, qint64 largoNuevo, qint64 tamBloque);

/// The control file zsyncmake writes for `archivo` (run in its folder, URL its own name).
/// Empty, with a test failure, when zsyncmake fails.
QByteArray controlDeZsyncmake(const QString& archivo);
