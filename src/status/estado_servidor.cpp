#include "status/estado_servidor.h"

#include "base/texto.h"
#include "estado/estado.h"
#include "red/http.h"

namespace {

// A status document is a few kilobytes; a larger body is not one.
constexpr qint64 limiteDocumento = 1 << 20;

} // namespace

QCoro::Task<> cargarNoticias(EstadoLauncher& estado, ServicioHttp& http) {
    const QUrl url = comoUrl(estado.config.siteUrl + QStringLiteral("api/launcher"));
    if (!url.isValid())
        co_return;

    std::optional<DocumentoEstado> documento;
    try {
        // The status code is not looked at: whatever body came is read.
        const RespuestaHttp respuesta = co_await http.traer(
            http.peticion(url, http.plazos.documentoEstado, Agente::launcher),
            {limiteDocumento,
             QStringLiteral("El documento de estado del servidor es demasiado grande.")});
        documento = leerDocumentoEstado(respuesta.cuerpo);
    } catch (const std::exception&) {
        // A failed load only leaves the server unknown.
    }

    // No suspension from here on: a redraw never sees half of the document.
    if (!documento) {
        estado.servidorConocido = false;
        estado.avisar(Cambio::panelServidor);
        co_return;
    }
    estado.servidorConocido = true;
    estado.servidorOnline = documento->online;
    estado.jugadores = documento->jugadores;
    estado.discord = documento->discord;
    estado.noticias = documento->noticias;
    estado.avisar(Cambio::panelServidor);
    estado.avisar(Cambio::noticias);
}
