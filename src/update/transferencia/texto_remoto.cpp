/*
 * Fetches a document over HTTP and repeats failed attempts after growing pauses, reporting each
 * failure that will be retried through the log signal and the update line. bajarTexto only decodes
 * what bajarBytes returns, so it shares its retries, errors and default size limit. An oversized
 * body ends the loop at once.
 */
#include "update/transferencia/texto_remoto.h"

#include "base/error.h"

#include <exception>

namespace {

constexpr int intentos = 5;

} // namespace

TextoRemoto::TextoRemoto(EstadoLauncher& estado, Reloj& reloj, ServicioHttp& http)
    : estado_(estado), reloj_(reloj), http_(http) {}

LimiteCuerpo TextoRemoto::limiteManifiesto() {
    return {qint64(64) << 20, QStringLiteral("El manifiesto del servidor es demasiado grande.")};
}

QCoro::Task<QString> TextoRemoto::bajarTexto(QUrl url, QString estadoReintento) {
    // Malformed UTF-8 becomes U+FFFD; no other encoding is tried.
    co_return QString::fromUtf8(co_await bajarBytes(url, estadoReintento));
}

QCoro::Task<QByteArray> TextoRemoto::bajarBytes(QUrl url, QString estadoReintento,
                                                LimiteCuerpo limite) {
    for (int intento = 1;; ++intento) {
        // The failure is carried out of the handler because co_await is not allowed inside a catch
        // block, and the pause below needs it.
        std::exception_ptr fallo;
        QString causa;
        try {
            const RespuestaHttp respuesta = co_await http_.traer(
                http_.peticion(url, http_.plazos.transferencia, Agente::launcher), limite);
            if (respuesta.esHttp && (respuesta.estado < 200 || respuesta.estado > 299))
                throw ErrorRespuesta(respuesta.estado);
            co_return respuesta.cuerpo;
        } catch (const ErrorCuerpoGrande&) {
            // A refusal, not an outage: no countdown and no "Sin conexión".
            throw;
        } catch (const std::exception& error) {
            fallo = std::current_exception();
            causa = descripcion(error);
        }
        if (intento == intentos)
            std::rethrow_exception(fallo);
        emit suceso(QStringLiteral("%1: el intento %2 falló (%3); otro en %4 s")
                        .arg(url.toDisplayString(QUrl::RemoveUserInfo), QString::number(intento),
                             causa, QString::number(3 * intento)));
        // Five attempts leave four retries, so the first failure shows 1/4 and the fourth 4/4; the
        // fifth is rethrown above without a notice.
        estado_.ponerEstado(
            estadoReintento,
            QStringLiteral("Sin conexión con el servidor, reintento %1/4…").arg(intento),
            std::nullopt);
        // Pauses of 3, 6, 9 and 12 seconds, 30 in all before the last attempt.
        co_await reloj_.esperar(std::chrono::seconds(3 * intento));
    }
}
