#pragma once

#include "estado/estado.h"

#include <QLocale>
#include <QString>

#include <array>

/// The pieces of the launcher state that a screen reader reads out, in the order it meets them.
enum class Dato { estado, detalle, progreso, servidor, jugadores };
inline constexpr int datosLeidos = 5;

/// The launcher state as a screen reader says it: one name per piece that the bottom bar and
/// the server panel show, worded for the ear (the "…" drawn for an unknown server is read as
/// "desconocido"), and the progress bar's value.
struct Lectura {
    std::array<QString, datosLeidos> nombres;
    /// The bar's value, 0 to 100 as it is drawn.
    qint64 progreso = 0;
    /// The label beside the bar, the stored percentage as drawn ("150%").
    QString porcentaje;

    const QString& nombre(Dato dato) const { return nombres[size_t(dato)]; }
    bool operator==(const Lectura&) const = default;
};

Lectura leerEstado(const EstadoLauncher& estado, const QLocale& idioma);

/// What a reader adds to a news row's title: its category and its date.
QString descripcionNoticia(const Noticia& noticia);
