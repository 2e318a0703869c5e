/*
 * Downloads a document into memory, trying up to five times. bajarTexto decodes what bajarBytes
 * returns. Each failed attempt but the last is reported through suceso, shown in the launcher
 * state and followed by a longer wait, while an oversized body ends the download at once.
 */
#include "base/error.h"
#include "red/http.h"
#include "update/motor/motor.h"

#include <exception>

namespace {

constexpr int intentos = 5;

} // namespace

LimiteCuerpo MotorActualizacion::limiteManifiesto() {
    return {qint64(64) << 20, QStringLiteral("El manifiesto del servidor es demasiado grande.")};
}

QCoro::Task<QString> MotorActualizacion::bajarTexto(QUrl url, QString estadoReintento) {
    // Malformed UTF-8 becomes U+FFFD; no other encoding is tried.
    co_return QString::fromUtf8(co_await bajarBytes(url, estadoReintento));
}

QCoro::Task<QByteArray> MotorActualizacion::bajarBytes(QUrl url, QString estadoReintento,
                                                       LimiteCuerpo limite) {
    for (int intento = 1;; ++intento) {
        std::exception_ptr fallo;
        QString causa;
        try {
            const RespuestaHttp respuesta = co_await http_.traer(
                http_.peticion(url, http_.plazos.transferencia, Agente::launcher), limite);
            // The status counts only for HTTP answers; a 404 is thrown here and so retried like a
            // lost connection.
            if (respuesta.esHttp && (respuesta.estado < 200 || respuesta.estado > 299))
                throw ErrorRespuesta(respuesta.estado);
            co_return respuesta.cuerpo;
        } catch (const ErrorCuerpoGrande&) {
            // A refusal, not an outage: no countdown and no "Sin conexión".
            throw;
        } catch (const std::exception& error) {
            // co_await is not allowed inside a catch block, so the failure is kept and the wait
            // happens below.
            fallo = std::current_exception();
            causa = descripcion(error);
        }
        if (intento == intentos)
            std::rethrow_exception(fallo);
        emit suceso(QStringLiteral("%1: el intento %2 falló (%3); otro en %4 s")
                        .arg(url.toDisplayString(QUrl::RemoveUserInfo), QString::number(intento),
                             causa, QString::number(3 * intento)));
        estado_.ponerEstado(
            estadoReintento,
            QStringLiteral("Sin conexión con el servidor, reintento %1/4…").arg(intento),
            std::nullopt);
        // The waits are 3, 6, 9 and 12 seconds, 30 in all; the fifth failure is rethrown above
        // without one.
        co_await reloj_.esperar(std::chrono::seconds(3 * intento));
    }
}
