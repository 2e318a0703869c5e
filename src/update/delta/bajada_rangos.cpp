#include "update/delta/bajada_rangos.h"

#include "red/http.h"
#include "red/ritmo_minimo.h"
#include "update/delta/lector_rangos.h"
#include "update/transferencia/ritmo.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QNetworkReply>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr qint64 bufferRespuesta = 1 << 20;
constexpr qint64 trozoMaximo = 256 << 10;
constexpr Milisegundos intervaloVigia{2'000};

QByteArray cabeceraRango(const QList<RangoBytes>& lote) {
    QByteArray valor = "bytes=";
    for (const RangoBytes& rango : lote) {
        if (&rango != &lote.front())
            valor += ',';
        valor += QByteArray::number(rango.inicio) + '-' + QByteArray::number(rango.fin - 1);
    }
    return valor;
}

/// How one request went.
struct Respondido {
    /// Parts received whole.
    QList<RangoBytes> partes;
    /// The server sent the whole file for several ranges: ask for one at a time.
    bool sinMultiparte = false;
};

/// One request for the ranges of lote; the body is read and written as it arrives.
QCoro::Task<Respondido> pedir(ServicioHttp& http, Reloj& reloj, Ritmo* ritmo, QUrl url,
                              QList<RangoBytes> lote, qint64 largo, DestinoRangos destino) {
    QNetworkRequest peticion = http.peticion(url, http.plazos.transferencia, Agente::ninguno);
    peticion.setRawHeader("Range", cabeceraRango(lote));
    const Respuesta respuesta = http.abrir(peticion);
    respuesta->setReadBufferSize(bufferRespuesta);

    Respondido respondido;
    std::optional<LectorRangos> lector;
    std::exception_ptr error;
    QByteArray trozo(trozoMaximo, Qt::Uninitialized);
    // Aborted on a later turn of the event loop: abort() ends the reply at once, and this
    // coroutine, resumed by its end, must not run inside the handler that is still reading.
    const auto abortar = [&respuesta] {
        QMetaObject::invokeMethod(respuesta.get(), &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // A paced read stops until the bucket refills; the reply's bounded buffer holds the socket
    // back meanwhile. The wake-up may come after this coroutine has ended: then it does nothing.
    bool despertar = false;
    const auto vivo = std::make_shared<bool>(true);
    const struct Fin {
        std::shared_ptr<bool> vivo;
        ~Fin() { *vivo = false; }
    } fin{vivo};
    std::function<void()> leer;
    const auto esperarRitmo = [&] {
        if (despertar)
            return;
        despertar = true;
        QCoro::connect(reloj.esperar(ritmo->espera()), respuesta.get(), [&, vivo] {
            if (!*vivo)
                return;
            despertar = false;
            leer();
        });
    };
    // A server that drips a byte now and then is stalled, as in a plain download.
    RitmoMinimo minimo(reloj.ahora());
    const std::unique_ptr<Latido> vigia = reloj.cada(intervaloVigia, [&, vivo] {
        // While the bandwidth cap holds bytes back in the reply, the slow side is this one.
        if (!*vivo || error || (ritmo && respuesta->bytesAvailable() > 0) ||
            !minimo.parado(reloj.ahora()))
            return;
        error =
            std::make_exception_ptr(ErrorLauncher(QStringLiteral("la descarga se quedó parada")));
        abortar();
    });
    leer = [&] {
        if (error || respondido.sinMultiparte)
            return;
        try {
            if (!lector) {
                const int estado =
                    respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (estado == 200 && lote.size() > 1) {
                    respondido.sinMultiparte = true;
                    abortar();
                    return;
                }
                if (estado == 200)
                    throw RangosNoAdmitidos();
                if (estado != 206) {
                    // Left to end by itself: Qt has queued the error of such an answer, and
                    // aborting it as well makes Qt warn.
                    error = std::make_exception_ptr(
                        ErrorLauncher(QStringLiteral("el servidor respondió %1").arg(estado)));
                    return;
                }
                lector.emplace(respuesta->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                               respuesta->rawHeader("Content-Range"), largo);
            }
            for (;;) {
                const qint64 cabe = ritmo ? ritmo->permitido(trozoMaximo) : trozoMaximo;
                if (cabe == 0) {
                    esperarRitmo();
                    break;
                }
                const qint64 n = respuesta->read(trozo.data(), cabe);
                if (n <= 0)
                    break;
                if (ritmo)
                    ritmo->consumir(n);
                minimo.llegaron(n, reloj.ahora());
                lector->agregar(QByteArrayView(trozo.constData(), n), destino.escribir,
                                [&](RangoBytes parte) {
                                    respondido.partes.append(parte);
                                    destino.completado(parte);
                                });
            }
        } catch (...) {
            error = std::current_exception();
            abortar();
        }
    };
    QObject::connect(respuesta.get(), &QNetworkReply::readyRead, respuesta.get(), leer);
    if (!respuesta->isFinished())
        co_await qCoro(respuesta.get(), &QNetworkReply::finished);
    if (!error && !respondido.sinMultiparte && ServicioHttp::tieneEstadoHttp(*respuesta))
        leer();
    // A paced body still waits in the reply's buffer.
    while (ritmo && lector && !error && respuesta->bytesAvailable() > 0) {
        co_await reloj.esperar(ritmo->espera());
        leer();
    }
    if (error)
        std::rethrow_exception(error);
    if (respondido.sinMultiparte)
        co_return respondido;
    if (respuesta->error() != QNetworkReply::NoError)
        throw ServicioHttp::errorDe(*respuesta);
    co_return respondido;
}

bool cubierto(const RangoBytes& rango, const QList<RangoBytes>& partes) {
    qint64 bytes = 0;
    for (const RangoBytes& parte : partes)
        bytes += std::max<qint64>(0, std::min(rango.fin, parte.fin) -
                                         std::max(rango.inicio, parte.inicio));
    return bytes >= rango.largo();
}

} // namespace

RangosNoAdmitidos::RangosNoAdmitidos()
    : ErrorLauncher(QStringLiteral("el servidor no permite continuar la descarga")) {}

QCoro::Task<> bajarRangos(ServicioHttp& http, Reloj& reloj, QUrl url, QList<RangoBytes> rangos,
                          qint64 largo, std::shared_ptr<Ritmo> ritmo, DestinoRangos destino) {
    int porPeticion = rangosPorPeticion;
    while (!rangos.isEmpty()) {
        const QList<RangoBytes> lote =
            rangos.first(std::min<qsizetype>(porPeticion, rangos.size()));
        const Respondido respondido =
            co_await pedir(http, reloj, ritmo.get(), url, lote, largo, destino);
        QList<RangoBytes> quedan;
        for (const RangoBytes& rango : lote)
            if (!cubierto(rango, respondido.partes))
                quedan.append(rango);
        if (quedan.size() == lote.size()) {
            // Nothing came whole: a server without multipart answers gets one range at a time;
            // one that fails a single range has failed.
            if (porPeticion == 1)
                throw ErrorLauncher(QStringLiteral("la conexión se cerró antes de terminar"));
            porPeticion = 1;
        } else if (!quedan.isEmpty()) {
            // Some ranges came, others not: the server answers fewer ranges than asked.
            porPeticion = 1;
        }
        rangos = quedan + rangos.sliced(lote.size());
    }
}
