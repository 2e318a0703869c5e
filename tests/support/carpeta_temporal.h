#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

/// A temporary folder removed at the end of the test, with helpers to lay files in it.
class CarpetaTemporal {
public:
    CarpetaTemporal();

    QString ruta() const { return dir_.path(); }
    /// Absolute path of a file below the folder.
    QString ruta(const QString& relativa) const;
    /// Writes a file below the folder, creating its parent folders.
    QString escribir(const QString& relativa, const QByteArray& contenido) const;
    /// The content of a file below the folder; empty when it cannot be read.
    QByteArray leer(const QString& relativa) const;
    bool existe(const QString& relativa) const;

private:
    QTemporaryDir dir_;
};

/// A fresh data folder for one test: XDG_DATA_HOME points at a temporary folder and soporte()
/// is computed anew below it. The data folder itself is not created.
class SoporteTemporal {
public:
    SoporteTemporal();
    ~SoporteTemporal();

    CarpetaTemporal& base() { return base_; }
    const CarpetaTemporal& base() const { return base_; }
    /// Path of a file below the data folder.
    QString ruta(const QString& relativa) const;

private:
    CarpetaTemporal base_;
    QByteArray xdgAnterior_;
};
