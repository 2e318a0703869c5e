#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The game client's settings file (config/torvak.cfg in the data folder). The launcher reads
// and rewrites only its WIDTH, HEIGHT and WINDOWED lines; every other line keeps its bytes and
// its place. The file is ISO-8859-1 text: each byte is one character.

enum class ModoPantalla { ventana, completa };

/// The file's lines in order, without line ends (LF, or CR LF). An absent or unreadable file
/// gives no lines.
QStringList lineas(const QString& ruta);
/// The same for the file's content.
QStringList lineasDe(const QByteArray& contenido);

/// The integer value of the first line whose key matches (letter case ignored) and whose value
/// is a decimal integer; the default when there is none. The file is read anew on every call.
qint64 leer(const QString& ruta, QStringView clave, qint64 defecto);
/// The same over lines already read.
qint64 valorEn(const QStringList& lineas, QStringView clave, qint64 defecto);

/// Replaces the first line whose key matches by the key padded to 28 characters followed by
/// the value, or appends such a line when none matches.
void poner(QStringList& lineas, const QString& clave, const QString& valor);

/// The content a file of these lines has once the size and mode are set: every line, the
/// three keys' own included, ends in CR LF.
QByteArray contenidoAjustado(QStringList lineas, qint64 ancho, qint64 alto, ModoPantalla modo);

/// Rewrites the file from a fresh read with the given size and mode, creating its folder first.
/// Every line ends in CR LF. Throws ErrorPlataforma with the system's description on failure;
/// when the folder cannot be created the file is not touched.
void guardarAjustesPantalla(const QString& ruta, qint64 ancho, qint64 alto, ModoPantalla modo);
