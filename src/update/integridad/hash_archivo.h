#pragma once

#include <QString>

class Resumen;

/// How far a file was read.
enum class Lectura { completa, interrumpida, sinAbrir };

struct LecturaArchivo {
    Lectura lectura = Lectura::sinAbrir;
    /// Bytes fed to the digest.
    qint64 bytes = 0;
    /// The errno of the open or read failure.
    int numero = 0;
};

/// Feeds a file into sha in 1 MiB reads into a buffer reused by the calling thread, so that
/// memory use stays flat and the digest runs at OpenSSL's speed. A read error ends the reading:
/// the digest then holds the bytes read so far. Blocks; call it off the UI thread.
LecturaArchivo sumarArchivo(const QString& archivo, Resumen* sha);

struct HashArchivo : LecturaArchivo {
    /// hex() of the SHA-256 of the bytes read; empty when the file could not be opened.
    QString hash;
};

/// The SHA-256 of a file, read as sumarArchivo does.
HashArchivo hashArchivo(const QString& archivo);

/// Loads OpenSSL's libcrypto now and sets it up without its exit handler, as its first use does
/// anyway (libcrypto()); for a program that calls OpenSSL other than through the launcher's
/// code, first in main(). Threads of the pool that hashed may end after main() has returned
/// (QThread::wait does not join them); if OpenSSL's exit handler has run by then, their
/// per-thread state can no longer be freed. Without that handler the threads free it themselves
/// and the system reclaims the rest at exit.
void iniciarOpenSsl();
