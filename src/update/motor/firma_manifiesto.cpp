#include "base/error.h"
#include "base/texto.h"
#include "settings/soporte.h"
#include "update/firma/firma.h"
#include "update/motor/motor.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <exception>

namespace {

// minisign writes signature files of about 350 bytes; the cap leaves room for a long trusted
// comment and keeps a hostile answer out of memory.
constexpr qint64 maximoFirma = 4096;
constexpr qint64 segundosPorDia = 86'400;

QList<ClavePublica> clavesDe(const QStringList& textos) {
    QList<ClavePublica> claves;
    for (const QString& texto : textos)
        claves.append(leerClavePublica(texto));
    return claves;
}

// Checking hashes the whole manifest, so it runs off the UI thread. A QFuture carries only
// QException failures: the outcome crosses back as a pointer and is thrown on this side.
std::exception_ptr verificarAparte(FirmaMinisign firma, QByteArray mensaje,
                                   QList<ClavePublica> claves) {
    try {
        verificarFirma(firma, mensaje, claves);
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

// A missing or unreadable record counts as no signature accepted yet.
qint64 leerSello(const QString& archivo) {
    QFile entrada(archivo);
    if (!entrada.open(QIODevice::ReadOnly))
        return 0;
    const std::optional<qint64> segundos =
        leerEntero(recortarBlancos(QString::fromLatin1(entrada.read(32))));
    return segundos && *segundos > 0 ? *segundos : 0;
}

void guardarSello(const QString& archivo, qint64 segundos) {
    QSaveFile salida(archivo);
    if (!salida.open(QIODevice::WriteOnly) || salida.write(QByteArray::number(segundos)) < 0 ||
        !salida.commit())
        throw ErrorPlataforma(salida.errorString());
}

// Older than the limit: more than dias × 86400 seconds, counted without overflow.
bool caducada(qint64 edad, qint64 dias) {
    return dias > 0 && edad > 0 && (edad - 1) / segundosPorDia >= dias;
}

} // namespace

QString MotorActualizacion::archivoSello() const {
    return soporte() + QStringLiteral("/launcher.sello");
}

QCoro::Task<> MotorActualizacion::comprobarFirma(QUrl url, QByteArray manifiesto) {
    const Config config = estado_.config;
    if (config.claves.isEmpty())
        co_return;
    const QList<ClavePublica> claves = clavesDe(config.claves);
    QUrl urlFirma = url;
    urlFirma.setPath(url.path() + QStringLiteral(".minisig"));

    QByteArray archivo;
    try {
        archivo = co_await bajarBytes(
            urlFirma, QStringLiteral("Buscando actualizaciones…"),
            LimiteCuerpo{maximoFirma,
                         QStringLiteral("La firma del manifiesto es demasiado grande.")});
    } catch (const ErrorRespuesta& error) {
        if (error.estado() != 404 && error.estado() != 410)
            throw;
        throw ErrorLauncher(QStringLiteral("El servidor no publica la firma del manifiesto (%1).")
                                .arg(urlFirma.fileName()));
    }
    const FirmaMinisign firma = leerFirma(archivo);
    if (const std::exception_ptr rechazo = co_await QtConcurrent::run(
            QThreadPool::globalInstance(), verificarAparte, firma, manifiesto, claves))
        std::rethrow_exception(rechazo);

    // The trusted comment is only read once its own signature holds.
    const ComentarioConfiable comentario = leerComentario(firma.comentario);
    if (!comentario.fecha)
        throw ErrorLauncher(QStringLiteral("La firma del manifiesto no lleva fecha."));
    if (comentario.archivo && *comentario.archivo != url.fileName())
        throw ErrorLauncher(QStringLiteral("La firma es de otro archivo (%1), no de %2.")
                                .arg(*comentario.archivo, url.fileName()));
    const qint64 anterior = leerSello(archivoSello());
    if (*comentario.fecha < anterior)
        throw ErrorLauncher(
            QStringLiteral("El manifiesto del servidor es más antiguo que el ya instalado."));
    const qint64 edad = reloj_.fecha().time_since_epoch().count() - *comentario.fecha;
    if (caducada(edad, config.caducidad))
        throw ErrorLauncher(
            QStringLiteral("La firma del manifiesto ha caducado: tiene más de %1 %2.")
                .arg(config.caducidad)
                .arg(config.caducidad == 1 ? QStringLiteral("día") : QStringLiteral("días")));
    // A signing machine with a wrong clock must not lock players out: a date in the future is
    // accepted (players' clocks run late), but the floor kept for the next release is at most a
    // day ahead of this machine's clock.
    const qint64 suelo =
        std::min(*comentario.fecha, reloj_.fecha().time_since_epoch().count() + segundosPorDia);
    if (suelo > anterior)
        guardarSello(archivoSello(), suelo);
}
