#include "red/cliente_curl.h"

#include "base/error.h"
#include "red/libcurl.h"

#include <QSocketNotifier>

#include <unistd.h>

ClienteCurl::ClienteCurl(Reloj& reloj) : reloj_(reloj) {
    temporizador_.setSingleShot(true);
    connect(&temporizador_, &QTimer::timeout, this, [this] { accionar(CURL_SOCKET_TIMEOUT, 0); });
}

ClienteCurl::~ClienteCurl() {
    // The transfers let go of their handles while the multi handle still exists.
    qDeleteAll(findChildren<RespuestaCurl*>(Qt::FindDirectChildrenOnly));
    for (CURL* manejador : manejadores_)
        libcurl().easyCleanup(manejador);
    if (multi_)
        libcurl().multiCleanup(multi_);
}

RespuestaCurl* ClienteCurl::abrir(const QNetworkRequest& peticion,
                                  const std::optional<QNetworkProxy>& proxy) {
    auto* respuesta = new RespuestaCurl(*this, peticion, proxy);
    respuesta->setParent(this);
    if (multi_ || libcurlCargada()) {
        empezar(*respuesta);
        return respuesta;
    }
    // libcurl is loading on a worker: the transfer starts once it is there, and the event loop
    // goes on meanwhile (the window's first frame does not wait for it).
    enEspera_.append(respuesta);
    if (enEspera_.size() == 1)
        cargaLibcurl().then(this, [this] { empezarEnEspera(); });
    return respuesta;
}

void ClienteCurl::prepararMulti() {
    multi_ = libcurl().multiInit();
    Q_CHECK_PTR(multi_);
    libcurl().multiSetopt(multi_, CURLMOPT_SOCKETFUNCTION, &ClienteCurl::alCambiarSocket);
    libcurl().multiSetopt(multi_, CURLMOPT_SOCKETDATA, this);
    libcurl().multiSetopt(multi_, CURLMOPT_TIMERFUNCTION, &ClienteCurl::alProgramar);
    libcurl().multiSetopt(multi_, CURLMOPT_TIMERDATA, this);
    // By default libcurl keeps four idle connections per transfer running when one ends, so a
    // lone transfer between two batches closes the batch's connections. As many as the most
    // transfers the launcher runs side by side (paralelas) stay open instead.
    libcurl().multiSetopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
}

void ClienteCurl::empezar(RespuestaCurl& respuesta) {
    if (!multi_)
        prepararMulti();
    respuesta.empezar();
    libcurl().multiAddHandle(multi_, respuesta.curl_);
}

void ClienteCurl::empezarEnEspera() {
    // The worker's failure is told again here, by loading on this thread.
    std::optional<QString> fallo;
    try {
        libcurl();
    } catch (const ErrorLauncher& error) {
        fallo = error.mensaje();
    }
    for (const QPointer<RespuestaCurl>& respuesta : std::exchange(enEspera_, {})) {
        if (!respuesta || !respuesta->enCurso_)
            continue;
        if (fallo)
            respuesta->noEmpezar(*fallo);
        else
            empezar(*respuesta);
    }
}

int ClienteCurl::alCambiarSocket(CURL*, curl_socket_t socket, int que, void* cliente, void*) {
    static_cast<ClienteCurl*>(cliente)->vigilarSocket(socket, que);
    return 0;
}

int ClienteCurl::alProgramar(CURLM*, long milisegundos, void* cliente) {
    QTimer& temporizador = static_cast<ClienteCurl*>(cliente)->temporizador_;
    // libcurl must not be called back from here: even "now" waits for the event loop.
    if (milisegundos < 0)
        temporizador.stop();
    else
        temporizador.start(int(milisegundos));
    return 0;
}

int ClienteCurl::alCrearSocket(void* cliente, curl_socket_t socket, curlsocktype tipo) {
    if (tipo == CURLSOCKTYPE_IPCXN)
        static_cast<ClienteCurl*>(cliente)->sockets_[socket].conexion = true;
    return CURL_SOCKOPT_OK;
}

int ClienteCurl::alCerrarSocket(void* cliente, curl_socket_t socket) {
    Vigilancia& vigilancia = static_cast<ClienteCurl*>(cliente)->sockets_[socket];
    if (vigilancia.lectura)
        vigilancia.lectura->setEnabled(false);
    vigilancia.conexion = false;
    vigilancia.leer = false;
    return ::close(socket);
}

void ClienteCurl::vigilarSocket(curl_socket_t socket, int que) {
    // Notifiers are only disabled when libcurl stops watching, and serve whichever socket takes
    // that number next (the client's children, they go with it). A connection kept for the next
    // request leaves the watch after every transfer and comes back with the next one: its read
    // notifier stays on meanwhile (each change wakes the event loop once more), until its close
    // or a stray event.
    Vigilancia& vigilancia = sockets_[socket];
    vigilancia.leer = que & CURL_POLL_IN;
    const auto preparar = [&](QSocketNotifier*& notificador, QSocketNotifier::Type tipo,
                              bool activo) {
        if (!notificador) {
            if (!activo)
                return;
            notificador = new QSocketNotifier(qintptr(socket), tipo, this);
            if (tipo == QSocketNotifier::Read)
                connect(notificador, &QSocketNotifier::activated, this,
                        [this, socket] { alPoderLeer(socket); });
            else
                connect(notificador, &QSocketNotifier::activated, this,
                        [this, socket] { accionar(socket, CURL_CSELECT_OUT); });
        }
        notificador->setEnabled(activo);
    };
    const bool conexionEnEspera =
        vigilancia.conexion && vigilancia.lectura && vigilancia.lectura->isEnabled();
    preparar(vigilancia.lectura, QSocketNotifier::Read, vigilancia.leer || conexionEnEspera);
    preparar(vigilancia.escritura, QSocketNotifier::Write, que & CURL_POLL_OUT);
}

void ClienteCurl::alPoderLeer(curl_socket_t socket) {
    Vigilancia& vigilancia = sockets_[socket];
    // A kept connection that the server closes, or that brings bytes nobody asked for: libcurl
    // finds out when it next takes the connection.
    if (!vigilancia.leer) {
        vigilancia.lectura->setEnabled(false);
        return;
    }
    accionar(socket, CURL_CSELECT_IN);
}

void ClienteCurl::accionar(curl_socket_t socket, int eventos) {
    int enMarcha = 0;
    enCurl_ = true;
    libcurl().multiSocketAction(multi_, socket, eventos, &enMarcha);
    enCurl_ = false;
    recogerTerminadas();
    // Paused transfers whose reader has made room while libcurl was running.
    for (const QPointer<RespuestaCurl>& pausada : std::exchange(pausadas_, {}))
        if (pausada)
            reanudar(*pausada);
    avisarPendientes();
}

void ClienteCurl::recogerTerminadas() {
    int quedan = 0;
    while (CURLMsg* mensaje = libcurl().multiInfoRead(multi_, &quedan)) {
        if (mensaje->msg != CURLMSG_DONE)
            continue;
        CURL* const curl = mensaje->easy_handle;
        const CURLcode resultado = mensaje->data.result;
        RespuestaCurl* respuesta = nullptr;
        libcurl().easyGetinfo(curl, CURLINFO_PRIVATE, &respuesta);
        respuesta->concluir(resultado);
    }
}

void ClienteCurl::avisarPendientes() {
    avisoProgramado_ = false;
    // A slot may make more to signal, in this transfer or another.
    while (!pendientes_.isEmpty())
        for (const QPointer<RespuestaCurl>& respuesta : std::exchange(pendientes_, {}))
            if (respuesta)
                respuesta->avisar();
}

void ClienteCurl::pendiente(RespuestaCurl& respuesta) {
    if (respuesta.avisoPendiente_)
        return;
    respuesta.avisoPendiente_ = true;
    pendientes_.append(&respuesta);
    // Inside libcurl, accionar signals once it returns; otherwise a later turn of the event
    // loop does, outside the reader's own call.
    if (!enCurl_ && !avisoProgramado_) {
        avisoProgramado_ = true;
        QMetaObject::invokeMethod(this, &ClienteCurl::avisarPendientes, Qt::QueuedConnection);
    }
}

CURL* ClienteCurl::tomarManejador() {
    if (manejadores_.empty()) {
        CURL* nuevo = libcurl().easyInit();
        if (nuevo)
            RespuestaCurl::prepararManejador(nuevo, *this);
        return nuevo;
    }
    CURL* manejador = manejadores_.back();
    manejadores_.pop_back();
    return manejador;
}

void ClienteCurl::soltarManejador(CURL* manejador, bool terminado) {
    // As many as run side by side, and then some: a burst of transfers frees the rest.
    constexpr std::size_t guardados = 16;
    if (!terminado || manejadores_.size() >= guardados) {
        libcurl().easyCleanup(manejador);
        return;
    }
    // Not reset: libcurl would free its receive buffer and restore every default, which the
    // next transfer would set again (4 % of a small file's CPU).
    RespuestaCurl::soltarDeManejador(manejador);
    manejadores_.push_back(manejador);
}

void ClienteCurl::quitar(RespuestaCurl& respuesta) {
    if (!respuesta.enCurso_)
        return;
    respuesta.enCurso_ = false;
    // One still waiting for libcurl has no handle yet.
    if (!respuesta.curl_)
        return;
    libcurl().multiRemoveHandle(multi_, respuesta.curl_);
}

void ClienteCurl::reanudar(RespuestaCurl& respuesta) {
    if (!respuesta.enPausa_ || !respuesta.enCurso_)
        return;
    if (enCurl_) {
        pausadas_.append(&respuesta);
        return;
    }
    respuesta.enPausa_ = false;
    // The held chunk may be delivered at once, and pause the transfer again.
    libcurl().easyPause(respuesta.curl_, CURLPAUSE_CONT);
}
