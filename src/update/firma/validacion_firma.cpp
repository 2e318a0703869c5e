/*
 * Runs the whole check of a manifest's signature except for expiry, which comprobarCaducidad
 * judges separately from the time that validarFirma returns. Keys come from clavesDe and the
 * address from urlFirma, both before validarFirma is called.
 */
#include "update/firma/validacion_firma.h"

#include "base/error.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <exception>

namespace {

constexpr qint64 segundosPorDia = 86'400;

// A QFuture carries only QException failures: the outcome crosses back as a pointer and is
// thrown on the caller's side.
std::exception_ptr verificarAparte(FirmaMinisign firma, QByteArray mensaje,
                                   QList<ClavePublica> claves) {
    try {
        verificarFirma(firma, mensaje, claves);
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

// Older than the limit: more than dias × 86400 seconds, counted without overflow.
bool caducada(qint64 edad, qint64 dias) {
    // Taking one second off makes the limit inclusive: with dias 1, an age of 86400 gives 0 and
    // passes, while 86401 gives 1 and has expired. Dividing the age avoids multiplying a huge
    // dias.
    return dias > 0 && edad > 0 && (edad - 1) / segundosPorDia >= dias;
}

} // namespace

QString textoFirmaGrande() {
    return QStringLiteral("La firma del manifiesto es demasiado grande.");
}

QUrl urlFirma(const QUrl& manifiesto) {
    QUrl firma = manifiesto;
    // Only the path changes, so a query stays at the end: "m.json?v=2" becomes
    // "m.json.minisig?v=2".
    firma.setPath(manifiesto.path() + QStringLiteral(".minisig"));
    return firma;
}

QList<ClavePublica> clavesDe(const QStringList& textos) {
    QList<ClavePublica> claves;
    for (const QString& texto : textos)
        claves.append(leerClavePublica(texto));
    return claves;
}

QCoro::Task<qint64> validarFirma(QByteArray archivo, QByteArray manifiesto, QString nombre,
                                 QList<ClavePublica> claves) {
    const FirmaMinisign firma = leerFirma(archivo);
    // A null pointer means accepted. The comment is read only after this, when its signature has
    // been proved.
    if (const std::exception_ptr rechazo = co_await QtConcurrent::run(
            QThreadPool::globalInstance(), verificarAparte, firma, manifiesto, claves))
        std::rethrow_exception(rechazo);

    const ComentarioConfiable comentario = leerComentario(firma.comentario);
    if (!comentario.fecha)
        throw ErrorLauncher(QStringLiteral("La firma del manifiesto no lleva fecha."));
    // A comment that names no file passes; the name only has to agree when present.
    if (comentario.archivo && *comentario.archivo != nombre)
        throw ErrorLauncher(QStringLiteral("La firma es de otro archivo (%1), no de %2.")
                                .arg(*comentario.archivo, nombre));
    co_return *comentario.fecha;
}

void comprobarCaducidad(qint64 fecha, std::chrono::sys_seconds ahora, qint64 dias) {
    // A signing time ahead of ahora gives a negative age, which never counts as expired.
    if (caducada(ahora.time_since_epoch().count() - fecha, dias))
        throw ErrorLauncher(
            QStringLiteral("La firma del manifiesto ha caducado: tiene más de %1 %2.")
                .arg(dias)
                .arg(dias == 1 ? QStringLiteral("día") : QStringLiteral("días")));
}
