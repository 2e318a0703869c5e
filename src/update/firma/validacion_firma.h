#pragma once

#include "update/firma/firma.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

// The check of a manifest's signature file, shared by the update run and the operators' release
// check: what a player's launcher accepts is what the check accepts.

/// The most of a signature file that is read: minisign writes about 350 bytes, the cap leaves
/// room for a long trusted comment and keeps a hostile answer out of memory.
inline constexpr qint64 maximoFirma = 4096;
/// The message of a signature file past maximoFirma.
QString textoFirmaGrande();

/// Where a manifest's signature is published: its URL followed by ".minisig".
QUrl urlFirma(const QUrl& manifiesto);

/// The trusted keys from their base64 lines. Throws ErrorLauncher for a line that is not one.
QList<ClavePublica> clavesDe(const QStringList& textos);

/// Checks a signature file against the manifest's bytes as served and the keys (off the calling
/// thread: it hashes the whole manifest), then its trusted comment, read only once its own
/// signature holds: it must carry the signing time and, when it names a file, name the manifest
/// (nombre). Gives the signing time in seconds since 1970. Throws ErrorLauncher with the refusal.
QCoro::Task<qint64> validarFirma(QByteArray archivo, QByteArray manifiesto, QString nombre,
                                 QList<ClavePublica> claves);

/// Throws ErrorLauncher when a signature made at fecha is more than dias days old at ahora; with
/// dias 0 no signature expires.
void comprobarCaducidad(qint64 fecha, std::chrono::sys_seconds ahora, qint64 dias);
