/*
 * Downloads a text in up to five attempts with growing pauses. A failed transfer and an HTTP
 * status outside 200 to 299 both end as exceptions and share one retry path, and the last failure
 * reaches the caller.
 */
#include "update/error.h"
#include "update/http.h"
#include "update/motor.h"

#include <exception>

namespace {

constexpr int intentos = 5;
// Far above any real manifest, far below what would strain the player's machine.
constexpr qint64 limiteManifiesto = qint64(64) << 20;

} // namespace

QCoro::Task<QString> MotorActualizacion::bajarTexto(QUrl url, QString estadoReintento) {
    for (int intento = 1;; ++intento) {
        std::exception_ptr fallo;
        QString causa;
        try {
            const RespuestaHttp respuesta = co_await http_.traer(
                http_.peticion(url, http_.plazos.transferencia, Agente::launcher),
                {limiteManifiesto,
                 QStringLiteral("El manifiesto del servidor es demasiado grande.")});
            if (respuesta.esHttp && (respuesta.estado < 200 || respuesta.estado > 299))
                throw ErrorLauncher(
                    QStringLiteral("el servidor respondió %1").arg(respuesta.estado));
            // Malformed UTF-8 becomes U+FFFD; no other encoding is tried.
            co_return QString::fromUtf8(respuesta.cuerpo);
        } catch (const std::exception& error) {
            // Kept for use after the handler, because C++ does not allow co_await inside a catch
            // block.
            fallo = std::current_exception();
            causa = descripcion(error);
        }
        // The fifth failure is rethrown with its original type, without another notice or pause.
        if (intento == intentos)
            std::rethrow_exception(fallo);
        emit suceso(QStringLiteral("%1: el intento %2 falló (%3); otro en %4 s")
                        .arg(url.toDisplayString(QUrl::RemoveUserInfo), QString::number(intento),
                             causa, QString::number(3 * intento)));
        // The 4 in the text is intentos minus one, so the two must change together.
        estado_.ponerEstado(
            estadoReintento,
            QStringLiteral("Sin conexión con el servidor, reintento %1/4…").arg(intento),
            std::nullopt);
        // Pauses last 3, 6, 9 and 12 s, at most 30 s in all.
        co_await reloj_.esperar(std::chrono::seconds(3 * intento));
    }
}
