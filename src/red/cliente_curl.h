#pragma once

#include "base/reloj.h"
#include "red/respuesta_curl.h"

#include <QList>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <curl/curl.h>
#include <optional>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

/// libcurl's multi interface driven from the Qt event loop: its sockets watched by
/// QSocketNotifiers, its time-outs by one QTimer, its connections kept and reused across
/// transfers; libcurl is loaded at the first one (red/libcurl.h). Each transfer is a RespuestaCurl,
/// a child of this object. Nothing is signalled while libcurl runs: a slot may then start, read or
/// stop any transfer.
class ClienteCurl : public QObject {
public:
    /// reloj runs the idle time-outs of the transfers.
    explicit ClienteCurl(Reloj& reloj);
    ~ClienteCurl() override;

    /// Starts a GET for the request (its URL, raw headers, cache control and transferTimeout),
    /// through proxy, or direct without one.
    RespuestaCurl* abrir(const QNetworkRequest& peticion,
                         const std::optional<QNetworkProxy>& proxy);

private:
    friend class RespuestaCurl;

    struct Vigilancia {
        QSocketNotifier* lectura = nullptr;
        QSocketNotifier* escritura = nullptr;
        /// A connection's socket, which libcurl closes through alCerrarSocket.
        bool conexion = false;
        /// Whether libcurl waits for it to be readable.
        bool leer = false;
    };

    static int alCambiarSocket(CURL*, curl_socket_t socket, int que, void* cliente, void*);
    static int alCrearSocket(void* cliente, curl_socket_t socket, curlsocktype tipo);
    static int alCerrarSocket(void* cliente, curl_socket_t socket);
    static int alProgramar(CURLM*, long milisegundos, void* cliente);
    void prepararMulti();
    void empezar(RespuestaCurl& respuesta);
    /// The transfers opened while libcurl was loading, once it has loaded or failed to.
    void empezarEnEspera();
    void vigilarSocket(curl_socket_t socket, int que);
    void accionar(curl_socket_t socket, int eventos);
    void alPoderLeer(curl_socket_t socket);
    void recogerTerminadas();
    void avisarPendientes();

    /// A handle for a new transfer: one a finished transfer left, else a new one.
    CURL* tomarManejador();
    /// Keeps the handle of a transfer libcurl has finished for the next one, which sets every
    /// option of its own again; frees it otherwise (a transfer cut off may hold libcurl state of
    /// its own).
    void soltarManejador(CURL* manejador, bool terminado);
    /// For a transfer that has something to signal.
    void pendiente(RespuestaCurl& respuesta);
    void quitar(RespuestaCurl& respuesta);
    void reanudar(RespuestaCurl& respuesta);

    Reloj& reloj_;
    CURLM* multi_ = nullptr;
    QTimer temporizador_;
    std::unordered_map<curl_socket_t, Vigilancia> sockets_;
    QList<QPointer<RespuestaCurl>> pendientes_;
    QList<QPointer<RespuestaCurl>> pausadas_;
    QList<QPointer<RespuestaCurl>> enEspera_;
    /// Handles kept between transfers: a new one and its receive buffer cost a small file's
    /// transfer a few percent.
    std::vector<CURL*> manejadores_;
    bool enCurl_ = false;
    bool avisoProgramado_ = false;
};
