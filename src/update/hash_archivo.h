#pragma once

#include <QString>

/// How far hashArchivo read a file.
enum class Lectura { completa, interrumpida, sinAbrir };

struct HashArchivo {
    /// hex() of the SHA-256 of the bytes read; empty when the file could not be opened.
    QString hash;
    Lectura lectura = Lectura::sinAbrir;
    /// Bytes fed to the digest.
    qint64 bytes = 0;
    /// The platform's description of the open or read failure.
    QString error;
};

/// Hashes a file in 1 MiB reads into a buffer reused by the calling thread, so that memory use
/// stays flat and the digest runs at OpenSSL's speed. A read error ends the reading: the hash
/// then covers the bytes read so far. Blocks; call it off the UI thread.
HashArchivo hashArchivo(const QString& archivo);

/// Call first in main(). Threads of the pool that hashed may end after main() has returned
/// (QThread::wait does not join them); if OpenSSL's exit handler has run by then, their
/// per-thread state can no longer be freed. Without that handler the threads free it themselves
/// and the system reclaims the rest at exit.
void iniciarOpenSsl();
