#pragma once

// Signatures made by the minisign tool itself, so that the launcher is checked against the
// files operators really publish:
//
//     ParClaves claves;                       // minisign -G -W in a temporary folder
//     config.claves = {claves.publica()};
//     QByteArray firma = claves.firmar(manifiesto);   // minisign -S -m manifest_mac.txt

#include "carpeta_temporal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

/// minisign's two signature forms: over the BLAKE2b-512 of the file (its default) or over the
/// file's bytes (-l).
enum class Firmado { previoHash, legado };

/// A key pair made by the minisign tool, without a password, in its own temporary folder.
class ParClaves {
public:
    ParClaves();

    /// The base64 line of the public key file ("RW…").
    QString publica() const { return publica_; }
    /// The key id as the public key file's comment gives it, in 16 digits.
    QString id() const { return id_; }

    /// The .minisig that minisign writes for contenido saved as a file called nombre.
    /// comentario replaces the default trusted comment when not empty.
    QByteArray firmar(const QByteArray& contenido, Firmado forma = Firmado::previoHash,
                      const QString& comentario = {},
                      const QString& nombre = QStringLiteral("manifest_mac.txt")) const;

private:
    CarpetaTemporal carpeta_;
    QString publica_;
    QString id_;
};

/// A test suite whose cases share two key pairs, made once: minisign's key generation is the
/// slow part of a signature test.
class ConDosClaves : public testing::Test {
public:
    static void SetUpTestSuite() {
        primera = new ParClaves;
        segunda = new ParClaves;
    }
    static void TearDownTestSuite() {
        delete primera;
        delete segunda;
    }
    static inline ParClaves* primera = nullptr;
    static inline ParClaves* segunda = nullptr;
};

/// Runs minisign with the arguments; throws std::runtime_error with its output when it fails.
void ejecutarMinisign(const QStringList& argumentos);
