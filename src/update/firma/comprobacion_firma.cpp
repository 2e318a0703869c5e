#include "update/firma/comprobacion_firma.h"

#include "base/error.h"
#include "base/texto.h"
#include "settings/soporte.h"
#include "update/firma/validacion_firma.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr qint64 segundosPorDia = 86'400;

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

} // namespace

ComprobacionFirma::ComprobacionFirma(const Config& config, const Reloj& reloj, TextoRemoto& textos)
    : config_(config), reloj_(reloj), textos_(textos) {}

QString ComprobacionFirma::archivoSello() {
    return soporte() + QStringLiteral("/launcher.sello");
}

QCoro::Task<> ComprobacionFirma::comprobar(QUrl url, QByteArray manifiesto) {
    // A copy: the coroutine may outlive a caller's settings.
    const Config config = config_;
    if (config.claves.isEmpty())
        co_return;
    const QList<ClavePublica> claves = clavesDe(config.claves);
    const QUrl direccion = urlFirma(url);

    QByteArray archivo;
    try {
        archivo =
            co_await textos_.bajarBytes(direccion, QStringLiteral("Buscando actualizaciones…"),
                                        LimiteCuerpo{maximoFirma, textoFirmaGrande()});
    } catch (const ErrorRespuesta& error) {
        if (error.estado() != 404 && error.estado() != 410)
            throw;
        throw ErrorLauncher(QStringLiteral("El servidor no publica la firma del manifiesto (%1).")
                                .arg(direccion.fileName()));
    }
    const qint64 fecha = co_await validarFirma(archivo, manifiesto, url.fileName(), claves);
    const qint64 anterior = leerSello(archivoSello());
    if (fecha < anterior)
        throw ErrorLauncher(
            QStringLiteral("El manifiesto del servidor es más antiguo que el ya instalado."));
    comprobarCaducidad(fecha, reloj_.fecha(), config.caducidad);
    // A signing machine with a wrong clock must not lock players out: a date in the future is
    // accepted (players' clocks run late), but the floor kept for the next release is at most a
    // day ahead of this machine's clock.
    const qint64 suelo =
        std::min(fecha, reloj_.fecha().time_since_epoch().count() + segundosPorDia);
    if (suelo > anterior)
        guardarSello(archivoSello(), suelo);
}
