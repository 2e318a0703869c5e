#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// minisign's public keys and signature files, and the check of a signature against a list of
// trusted keys. A signature file is four lines: an untrusted comment, the base64 of the
// algorithm ("Ed" over the bytes themselves, "ED" over their BLAKE2b-512), the key id and the
// signature; the trusted comment; the base64 of the global signature, which covers the
// signature followed by the trusted comment.

/// A minisign public key: the 8-byte id that signatures name, and the Ed25519 key.
struct ClavePublica {
    QByteArray id;
    QByteArray clave;
};

/// Reads the base64 line of a minisign public key file ("RW…"). Throws ErrorLauncher when the
/// text is not one.
ClavePublica leerClavePublica(const QString& base64);

/// A key id as minisign prints it: the id read as a little-endian number, 16 upper-case
/// hexadecimal digits.
QString textoId(QByteArrayView id);

/// Which message the signature covers.
enum class Algoritmo { bytes, blake2b };

/// The parts of a minisign signature file.
struct FirmaMinisign {
    Algoritmo algoritmo = Algoritmo::blake2b;
    QByteArray id;
    QByteArray firma;
    /// The trusted comment, without its "trusted comment: " prefix.
    QByteArray comentario;
    QByteArray firmaGlobal;
};

/// Reads a signature file as minisign writes it. Throws ErrorLauncher when it is damaged.
FirmaMinisign leerFirma(QByteArrayView archivo);

/// Checks that firma was made over mensaje by one of claves, and that its global signature
/// holds. Throws ErrorLauncher naming an unknown key or an invalid signature.
void verificarFirma(const FirmaMinisign& firma, QByteArrayView mensaje,
                    const QList<ClavePublica>& claves);

/// What the launcher reads from a trusted comment "timestamp:N\tfile:NAME\thashed".
struct ComentarioConfiable {
    /// Seconds since 1970-01-01 UTC; empty when absent or not a decimal number.
    std::optional<qint64> fecha;
    /// The signed file's name; empty when the comment names none.
    std::optional<QString> archivo;
};

/// The first "timestamp:" and "file:" fields of a trusted comment.
ComentarioConfiable leerComentario(QByteArrayView comentario);
