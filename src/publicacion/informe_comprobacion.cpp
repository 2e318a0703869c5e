/*
 * Turns the result of a release check into printable lines, as Spanish sentences or compact JSON,
 * and words the progress of a running check. lineasInforme goes through the findings in their
 * stored order, giving each one line, and closes with a summary built from the result's totals, so
 * a result without findings still yields one line. The functions keep no state between calls.
 */
#include "publicacion/informe_comprobacion.h"

#include "base/texto.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Only exactly 1 takes the singular, so zero reads "0 avisos".
QString plural(qsizetype n, const QString& uno, const QString& varios) {
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? uno : varios);
}

// Converting to double before dividing by 1048576 keeps the fraction: 1572864 bytes become 1.5,
// where integer division would give 1.
QString megas(qint64 bytes) {
    return conDecimales(double(bytes) / (1 << 20), 1) + QStringLiteral(" MiB");
}

QString lineaTexto(const Hallazgo& hallazgo) {
    if (hallazgo.archivo.isEmpty())
        return QStringLiteral("problema: %1: %2").arg(hallazgo.fuente, hallazgo.mensaje);
    // The path goes in parentheses after the file only when there is one, which avoids an empty
    // "()".
    const QString archivo = hallazgo.ruta.isEmpty()
                                ? hallazgo.archivo
                                : QStringLiteral("%1 (%2)").arg(hallazgo.archivo, hallazgo.ruta);
    // One arg call with several strings fills the markers in a single pass. Chained calls would
    // also replace a "%1" that came inside a file name or message.
    return QStringLiteral("%1: %2 en %3: %4")
        .arg(hallazgo.gravedad == Gravedad::problema ? QStringLiteral("problema")
                                                     : QStringLiteral("aviso"),
             archivo, hallazgo.fuente, hallazgo.mensaje);
}

QString resumenTexto(const ResultadoComprobacion& resultado) {
    const QString cuenta = plural(resultado.cuantos(Gravedad::problema), QStringLiteral("problema"),
                                  QStringLiteral("problemas")) +
                           QStringLiteral(", ") +
                           plural(resultado.cuantos(Gravedad::aviso), QStringLiteral("aviso"),
                                  QStringLiteral("avisos"));
    // With no files counted, the version, size and sources are left out and only the tally of
    // findings is told.
    if (resultado.archivos == 0)
        return QStringLiteral("No se pudo comprobar la publicación: %1.").arg(cuenta);
    return QStringLiteral("La publicación %1 %2: %3 (%4) en %5; %6.")
        .arg(resultado.version,
             resultado.completa() ? QStringLiteral("está completa")
                                  : QStringLiteral("no está completa"),
             plural(resultado.archivos, QStringLiteral("archivo"), QStringLiteral("archivos")),
             megas(resultado.bytes),
             plural(resultado.fuentes.size(), QStringLiteral("fuente"), QStringLiteral("fuentes")),
             cuenta);
}

// Compact output has no line breaks, and those inside strings are escaped, so each object stays on
// one line and a reader can split the output by lines.
QString comoJson(const QJsonObject& objeto) {
    return QString::fromUtf8(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
}

} // namespace

QStringList lineasInforme(const ResultadoComprobacion& resultado, Formato formato) {
    QStringList lineas;
    for (const Hallazgo& hallazgo : resultado.hallazgos) {
        if (formato == Formato::texto) {
            lineas.append(lineaTexto(hallazgo));
            continue;
        }
        QJsonObject objeto{{QStringLiteral("tipo"), hallazgo.gravedad == Gravedad::problema
                                                        ? QStringLiteral("problema")
                                                        : QStringLiteral("aviso")},
                           {QStringLiteral("archivo"), hallazgo.archivo},
                           {QStringLiteral("fuente"), hallazgo.fuente},
                           {QStringLiteral("mensaje"), hallazgo.mensaje}};
        // "ruta" is left out when empty, whereas "archivo" is present in each finding, empty if it
        // names no file.
        if (!hallazgo.ruta.isEmpty())
            objeto.insert(QStringLiteral("ruta"), hallazgo.ruta);
        lineas.append(comoJson(objeto));
    }
    if (formato == Formato::texto) {
        lineas.append(resumenTexto(resultado));
        return lineas;
    }
    // The JSON summary keeps the same keys even with zero files, unlike the text one. An unsigned
    // result date becomes null rather than a missing key.
    lineas.append(
        comoJson({{QStringLiteral("tipo"), QStringLiteral("resumen")},
                  {QStringLiteral("completa"), resultado.completa()},
                  {QStringLiteral("version"), resultado.version},
                  {QStringLiteral("archivos"), qint64(resultado.archivos)},
                  {QStringLiteral("bytes"), resultado.bytes},
                  {QStringLiteral("fuentes"), QJsonArray::fromStringList(resultado.fuentes)},
                  {QStringLiteral("problemas"), qint64(resultado.cuantos(Gravedad::problema))},
                  {QStringLiteral("avisos"), qint64(resultado.cuantos(Gravedad::aviso))},
                  {QStringLiteral("fechaFirma"),
                   resultado.fechaFirma ? QJsonValue(*resultado.fechaFirma) : QJsonValue()}}));
    return lineas;
}

QString lineaAvance(const ComprobacionPublicacion::Avance& avance) {
    QString linea =
        QStringLiteral("Comprobando… %1 de %2 archivos").arg(avance.hechos).arg(avance.total);
    // Until some bytes have been read, the line tells only the file count, such as "Comprobando… 0
    // de 12 archivos".
    if (avance.bytes > 0)
        linea += QStringLiteral(", %1 leídos").arg(megas(avance.bytes));
    return linea;
}
