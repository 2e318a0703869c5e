/*
 * Turns the launcher state and the news rows into the plain strings and numbers that a screen
 * reader is given.
 */
#include "ui/lectura.h"

#include "base/texto.h"
#include "ui/cifras.h"

#include <algorithm>

Lectura leerEstado(const EstadoLauncher& e, const QLocale& idioma) {
    const QString desconocido = QStringLiteral("desconocido");
    QString servidor = desconocido;
    if (e.servidorConocido)
        servidor = e.servidorOnline ? QStringLiteral("Online") : QStringLiteral("Apagado");
    // The stored count is ignored while the server is unknown.
    const QString jugadores = e.servidorConocido ? textoCifra(e.jugadores, idioma) : desconocido;

    // The names must follow the order of Dato, since Lectura::nombre() uses its value as the
    // index.
    Lectura lectura;
    // Read as drawn: a direction override in a quoted path would reorder the line.
    lectura.nombres = {escaparControles(e.estado), escaparControles(e.detalle),
                       QStringLiteral("Progreso de la actualización"),
                       QStringLiteral("Servidor: ") + servidor,
                       QStringLiteral("Jugadores online: ") + jugadores};
    lectura.progreso = std::clamp<qint64>(e.porcentaje, 0, 100);
    lectura.porcentaje = QString::number(e.porcentaje) + u'%';
    return lectura;
}

QString descripcionNoticia(const Noticia& noticia) {
    QStringList partes;
    // Blank parts are dropped so that no stray comma is read: " Evento " with an empty date gives
    // "Evento".
    for (const QString& parte : {noticia.categoria, noticia.fecha}) {
        if (!parte.trimmed().isEmpty())
            partes.append(parte.trimmed());
    }
    return partes.join(QStringLiteral(", "));
}
