#pragma once

#include "update/delta/plan_delta.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

/// Reads the body of a 206 answer as it arrives: one range (its place from Content-Range) or a
/// multipart/byteranges body with one part per range. Hands each piece of file data on with its
/// place, and each part once it is complete. Throws ErrorLauncher on a body it cannot read.
class LectorRangos {
public:
    using Datos = std::function<void(qint64 posicion, QByteArrayView trozo)>;
    using Parte = std::function<void(RangoBytes rango)>;

    /// tipo and rango are the answer's Content-Type and Content-Range; largo the file's length.
    LectorRangos(const QByteArray& tipo, const QByteArray& rango, qint64 largo);

    void agregar(QByteArrayView cuerpo, const Datos& datos, const Parte& parte);
    /// The body has ended: throws if a part was cut short.
    void terminar() const;

    /// Parses "bytes A-B/TOTAL" into [A, B + 1); throws unless it lies within the file of
    /// `largo` bytes and TOTAL is that length (or "*").
    static RangoBytes leerRango(QByteArrayView valor, qint64 largo);

private:
    enum class Estado { delimitador, cabeceras, datos, fin };

    void empezarParte(RangoBytes rango);
    bool leerDelimitador();
    bool leerCabeceras();

    qint64 largo_;
    QByteArray frontera_;
    Estado estado_ = Estado::datos;
    QByteArray pendiente_;
    RangoBytes parte_;
    qint64 posicion_ = 0;
};
