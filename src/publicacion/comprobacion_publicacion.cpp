/*
 * Checks a published release by fetching it as a player's launcher would and lists what is wrong
 * with it. comprobar gets the manifest, checks its signature when keys are given, and then has
 * several recorrer coroutines per source walk the entries. The coroutines of a source share one
 * Fuente, whose cursor and counters have no locks and so depend on running on one thread. Findings
 * for single files go through anotar into hallados_; those that repeat across files are gathered
 * in Fuente and reported once by anotarAgrupados. A final sort makes the order independent of
 * which connection finished first.
 */
#include "publicacion/comprobacion_publicacion.h"

#include "base/error.h"
#include "base/hex.h"
#include "base/resumen.h"
#include "base/texto.h"
#include "publicacion/conexion_sonda.h"
#include "publicacion/vida_cache.h"
#include "update/delta/control_zsync.h"
#include "update/delta/delta.h"
#include "update/firma/validacion_firma.h"
#include "update/transferencia/fuentes.h"
#include "update/transferencia/texto_remoto.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

namespace {

// A manifest kept by a cache for longer than this reaches players after the next release is out.
constexpr qint64 vidaManifiesto = 60;
// Objects never change: a cache that must ask again within a week works for nothing.
constexpr qint64 vidaObjeto = 7 * 86'400;
// After five redirects the sixth answer is returned as it is, so one call of pedirSiguiendo sends
// at most six requests.
constexpr int saltosMaximos = 5;
// A signing clock this far ahead is not a few seconds of drift.
constexpr qint64 adelantoFirma = 3600;
// The most that comprobarEntero asks for in one read, and so the usual upper size of one hashing
// job: 1 MiB.
constexpr qint64 trozoHash = 1LL << 20;
// Up to 64 KiB it is cheaper to read an unwanted body and keep the connection than to open a new
// one.
constexpr qint64 cuerpoDescartable = 64 * 1024;

bool exito(int estado) {
    return estado >= 200 && estado <= 299;
}

// 404 gives "falta (el servidor respondió 404)", while 503 gives just "el servidor respondió 503".
QString textoEstado(int estado) {
    const QString respuesta = QStringLiteral("el servidor respondió %1").arg(estado);
    return estado == 404 || estado == 410 ? QStringLiteral("falta (%1)").arg(respuesta) : respuesta;
}

// A user name or password in the address is left out of the report. Text that does not form a
// valid address is shown unchanged.
QString nombreFuente(const QString& base) {
    const QUrl url = comoUrl(base);
    return url.isValid() ? url.toDisplayString(QUrl::RemoveUserInfo) : base;
}

// Gives an answer from the HTTP service the same form as one from ConexionSonda, so both go
// through the same cache checks. Names are lowered because the lookups here use lower-case names.
CabeceraHttp cabeceraDe(const RespuestaHttp& respuesta) {
    CabeceraHttp cabecera;
    cabecera.estado = respuesta.estado;
    for (const auto& [nombre, valor] : respuesta.cabeceras)
        cabecera.campos.append({nombre.toLower(), valor});
    return cabecera;
}

/// A file named by its SHA-256 (an object of content-addressed publishing) never changes.
bool esObjeto(const Entrada& entrada) {
    // The last part of the remote path must equal the hash exactly, letter case included; a path
    // without a slash is compared whole.
    return entrada.hash.size() == 64 && entrada.remota.section(u'/', -1) == entrada.hash;
}

// A missing header and one that is not a number both give nullopt, which callers treat as an
// unknown size.
std::optional<qint64> largoDe(const CabeceraHttp& cabecera) {
    if (!cabecera.tiene("content-length"))
        return std::nullopt;
    bool bien = false;
    const qint64 largo = cabecera.valor("content-length").toLongLong(&bien);
    return bien ? std::optional(largo) : std::nullopt;
}

/// The whole length in "Content-Range: bytes 0-0/1234" (or "bytes */0" for an empty file).
std::optional<qint64> totalDeRango(const CabeceraHttp& cabecera) {
    const QByteArray valor = cabecera.valor("content-range");
    const qsizetype barra = valor.lastIndexOf('/');
    if (!valor.startsWith("bytes ") || barra < 0)
        return std::nullopt;
    bool bien = false;
    const qint64 total = valor.mid(barra + 1).toLongLong(&bien);
    return bien ? std::optional(total) : std::nullopt;
}

QString textoCache(const CabeceraHttp& cabecera) {
    const QByteArray valor = cabecera.valor("cache-control");
    return valor.isEmpty() ? QStringLiteral("sin Cache-Control")
                           : QStringLiteral("Cache-Control: %1").arg(QString::fromLatin1(valor));
}

QString sinRangos(int estado) {
    return QStringLiteral("no responde rangos de bytes (respondió %1 a una petición de rango): "
                          "una descarga cortada vuelve a empezar y no hay actualizaciones delta")
        .arg(estado);
}

/// Leaves the rest of an answer: read when it is small, else by closing the connection.
QCoro::Task<> descartar(ConexionSonda& conexion, CabeceraHttp cabecera) {
    // Bytes left unread would be taken for the start of the next answer on this connection.
    // Without a length there is no telling how much would follow, so that case closes it too.
    const std::optional<qint64> largo = largoDe(cabecera);
    if (!largo || *largo > cuerpoDescartable) {
        conexion.cerrar();
        co_return;
    }
    // A co_await inside a negated condition is miscompiled by GCC 12 (the awaited task's
    // caller is never recorded): every awaited result here is a statement of its own.
    for (;;) {
        const QByteArray trozo = co_await conexion.leer(cuerpoDescartable);
        if (trozo.isEmpty())
            break;
    }
}

/// Follows redirects the way the launcher's HTTP client does: a few, never from https to http.
QCoro::Task<CabeceraHttp> pedirSiguiendo(ConexionSonda& conexion, QByteArray metodo, QUrl url,
                                         QByteArray extra) {
    // The parameters are taken by value because the coroutine outlives the caller's temporaries,
    // and url changes with each hop.
    for (int salto = 0;; ++salto) {
        CabeceraHttp cabecera = co_await conexion.pedir(metodo, url, extra);
        const int estado = cabecera.estado;
        const bool redirige =
            (estado == 301 || estado == 302 || estado == 303 || estado == 307 || estado == 308) &&
            cabecera.tiene("location");
        // When the limit is reached the redirect itself is returned. Its status is outside 200 to
        // 299, so comprobarRespuesta reports it as a failure.
        if (!redirige || salto == saltosMaximos)
            co_return cabecera;
        // Location may be relative: "/b/x" is resolved against the scheme and host of the address
        // just asked.
        const QUrl siguiente = url.resolved(QUrl::fromEncoded(cabecera.valor("location")));
        if (url.scheme() == u"https" && siguiente.scheme() != u"https")
            co_return cabecera;
        // The body of the redirect has to be out of the way before the same connection carries the
        // next request.
        co_await descartar(conexion, cabecera);
        url = siguiente;
    }
}

} // namespace

// What the connections of one source share. Each recorrer holds its own shared_ptr to it, and
// comprobar reads the tallies once they have all finished.
struct ComprobacionPublicacion::Fuente {
    int indice = 0;
    QString base;
    QString nombre;
    // Index of the next entry to hand out; the connections draw from it, so a slow file holds up
    // just one of them.
    qsizetype siguiente = 0;
    /// The source refuses HEAD: sizes come from one-byte ranges.
    bool sinHead = false;
    /// One real range request has been made on this source.
    bool rangoProbado = false;
    /// Files whose answers do not offer ranges after one range request was refused.
    QList<qsizetype> sinRangos;
    // Status of the first answer that refused a range; 0 means that none has refused yet.
    int estadoSinRangos = 0;
    // Objects whose cache life is too short or unknown. cacheObjeto keeps the header of the first
    // one recorded, as the example for the report.
    QList<qsizetype> objetosSinVida;
    QString cacheObjeto;
    /// Transfers that failed one after another; a source that fails on every connection is
    /// asked no more (a host that is down would cost a time-out per file).
    int fallosSeguidos = 0;
    // Entries passed over after the source was given up.
    qsizetype sinComprobar = 0;
};

qsizetype ResultadoComprobacion::cuantos(Gravedad gravedad) const {
    return std::count_if(hallazgos.begin(), hallazgos.end(),
                         [&](const Hallazgo& hallazgo) { return hallazgo.gravedad == gravedad; });
}

// http and reloj are kept as references, so they must outlive this object and its running
// coroutines.
ComprobacionPublicacion::ComprobacionPublicacion(PedidoComprobacion pedido, ServicioHttp& http,
                                                 Reloj& reloj)
    : pedido_(std::move(pedido)), http_(http), reloj_(reloj) {}

ComprobacionPublicacion::~ComprobacionPublicacion() = default;

ComprobacionPublicacion::Avance ComprobacionPublicacion::avance() const {
    return {hechos_, total_, bytes_};
}

QCoro::Task<ResultadoComprobacion> ComprobacionPublicacion::comprobar() {
    // A key that does not read is the operator's mistake, not the release's.
    const QList<ClavePublica> claves = clavesDe(pedido_.claves);
    ResultadoComprobacion resultado;
    // Index 0 is the main address, which the manifest and signature findings name; the mirrors
    // follow in the same order as in bases below.
    resultado.fuentes.append(nombreFuente(pedido_.url));
    for (const QString& espejo : pedido_.espejos)
        resultado.fuentes.append(nombreFuente(espejo));

    // An empty result means traerManifiesto has already recorded the reason, and without entries
    // there is nothing more to check.
    const std::optional<QByteArray> manifiesto = co_await traerManifiesto(resultado);
    if (!manifiesto)
        co_return resultado;
    // A failed signature becomes a finding and does not stop the run, so the files are still
    // checked. With no keys the signature is not fetched at all.
    if (!claves.isEmpty())
        co_await comprobarFirma(*manifiesto, resultado);
    try {
        Manifiesto leido = ::leerManifiesto(QString::fromUtf8(*manifiesto));
        resultado.version = leido.version;
        // The coroutines hold references into entradas_ across their waits, so the list must not
        // change from here until they have finished.
        entradas_ = std::move(leido.entradas);
    } catch (const ErrorLauncher& error) {
        resultado.hallazgos.append(
            {Gravedad::problema, pedido_.manifiesto, {}, resultado.fuentes[0], error.mensaje()});
        co_return resultado;
    }
    resultado.archivos = entradas_.size();
    for (const Entrada& entrada : entradas_)
        resultado.bytes += entrada.size;

    QList<std::shared_ptr<Fuente>> fuentes;
    const QStringList bases = QStringList{pedido_.url} + pedido_.espejos;
    for (int i = 0; i < bases.size(); ++i) {
        auto fuente = std::make_shared<Fuente>();
        fuente->indice = i;
        fuente->base = bases[i];
        fuente->nombre = resultado.fuentes[i];
        fuentes.append(fuente);
    }
    // With 200 entries and 3 sources this is 600. recorrer also counts the entries it passes over,
    // so progress keeps moving when a source is given up.
    total_ = qint64(entradas_.size()) * fuentes.size();
    // Tasks start at once: every source's connections run side by side while this awaits them
    // one after another.
    std::vector<QCoro::Task<>> tareas;
    for (const auto& fuente : fuentes)
        for (int i = 0; i < conexiones; ++i)
            tareas.push_back(recorrer(fuente));
    for (QCoro::Task<>& tarea : tareas)
        co_await tarea;
    // This has to wait for every task, because the tallies in Fuente grow until the last one ends.
    for (const auto& fuente : fuentes)
        anotarAgrupados(*fuente);

    // Findings are ordered by source and then by manifest position. The stable sort keeps several
    // findings about one file in the order they were recorded.
    std::stable_sort(hallados_.begin(), hallados_.end(), [](const Hallado& a, const Hallado& b) {
        return std::pair(a.fuente, a.entrada) < std::pair(b.fuente, b.entrada);
    });
    for (const Hallado& hallado : hallados_)
        resultado.hallazgos.append(hallado.hallazgo);
    co_return resultado;
}

QCoro::Task<std::optional<QByteArray>>
ComprobacionPublicacion::traerManifiesto(ResultadoComprobacion& resultado) {
    const QUrl url = Fuentes::urlDe(pedido_.url, pedido_.manifiesto);
    try {
        // As the launcher reads it: its request, its cap, its stall rule.
        const RespuestaHttp respuesta =
            co_await http_.traer(http_.peticion(url, http_.plazos.transferencia, Agente::launcher),
                                 TextoRemoto::limiteManifiesto());
        // The status is tested just for answers marked as HTTP; others have no status to judge
        // here.
        if (respuesta.esHttp && !exito(respuesta.estado))
            throw ErrorRespuesta(respuesta.estado);
        const CabeceraHttp cabecera = cabeceraDe(respuesta);
        // A life of 60 seconds passes; 61, or a life that cannot be determined, gives a warning.
        const std::optional<qint64> vida = vidaEnCache(cabecera);
        if (!vida || *vida > vidaManifiesto)
            resultado.hallazgos.append({Gravedad::aviso,
                                        pedido_.manifiesto,
                                        {},
                                        resultado.fuentes[0],
                                        QStringLiteral("una caché puede guardarlo más de un "
                                                       "minuto (%1): pon \"no-cache\"")
                                            .arg(textoCache(cabecera))});
        // When the answer came through a cache, the body is compared with the origin's to find a
        // stale copy. A failed comparison request is swallowed there, so it cannot cost the
        // manifest already received.
        if (pasoPorCache(cabecera))
            co_await compararConOrigen(url, respuesta.cuerpo, TextoRemoto::limiteManifiesto(),
                                       resultado);
        co_return respuesta.cuerpo;
    } catch (const std::exception& error) {
        resultado.hallazgos.append(
            {Gravedad::problema, pedido_.manifiesto, {}, resultado.fuentes[0], descripcion(error)});
        co_return std::nullopt;
    }
}

QCoro::Task<> ComprobacionPublicacion::comprobarFirma(QByteArray manifiesto,
                                                      ResultadoComprobacion& resultado) {
    const QUrl urlManifiesto = Fuentes::urlDe(pedido_.url, pedido_.manifiesto);
    const QUrl url = urlFirma(urlManifiesto);
    const QString archivo = pedido_.manifiesto + QStringLiteral(".minisig");
    try {
        const RespuestaHttp respuesta =
            co_await http_.traer(http_.peticion(url, http_.plazos.transferencia, Agente::launcher),
                                 LimiteCuerpo{maximoFirma, textoFirmaGrande()});
        if (respuesta.esHttp && !exito(respuesta.estado))
            throw ErrorLauncher(textoEstado(respuesta.estado));
        const CabeceraHttp cabecera = cabeceraDe(respuesta);
        // The same limit as for the manifest: a cache that holds on to an old signature would pair
        // it with a newer manifest, and the two would not match.
        const std::optional<qint64> vida = vidaEnCache(cabecera);
        if (!vida || *vida > vidaManifiesto)
            resultado.hallazgos.append({Gravedad::aviso,
                                        archivo,
                                        {},
                                        resultado.fuentes[0],
                                        QStringLiteral("una caché puede guardarlo más de un "
                                                       "minuto (%1): pon \"no-cache\"")
                                            .arg(textoCache(cabecera))});
        if (pasoPorCache(cabecera))
            co_await compararConOrigen(url, respuesta.cuerpo,
                                       LimiteCuerpo{maximoFirma, textoFirmaGrande()}, resultado);
        // The signature is checked over the manifest bytes as received, before any decoding.
        // fechaFirma is stored after both calls below have returned without throwing, so a
        // signature that fails either leaves it untouched.
        const qint64 fecha = co_await validarFirma(
            respuesta.cuerpo, manifiesto, urlManifiesto.fileName(), clavesDe(pedido_.claves));
        comprobarCaducidad(fecha, reloj_.fecha(), pedido_.caducidad);
        resultado.fechaFirma = fecha;
        // Launchers accept it, but remember at most their own clock plus a day: the next
        // release, signed with a right clock within that day, would be refused.
        const qint64 adelanto = fecha - reloj_.fecha().time_since_epoch().count();
        // Exactly 3600 seconds ahead passes and 3601 gives the warning; a date in the past makes
        // the difference negative and never does.
        if (adelanto > adelantoFirma)
            resultado.hallazgos.append(
                {Gravedad::aviso,
                 archivo,
                 {},
                 resultado.fuentes[0],
                 QStringLiteral("la firma lleva una fecha %1 s por delante de este reloj: "
                                "retírala y firma de nuevo con el reloj en hora")
                     .arg(adelanto)});
    } catch (const std::exception& error) {
        resultado.hallazgos.append(
            {Gravedad::problema, archivo, {}, resultado.fuentes[0], descripcion(error)});
    }
}

QCoro::Task<> ComprobacionPublicacion::compararConOrigen(QUrl url, QByteArray recibido,
                                                         LimiteCuerpo limite,
                                                         ResultadoComprobacion& resultado) {
    // A query the cache has never seen takes the request to the origin; a static file's server
    // ignores it.
    QUrl pasada = url;
    // The current time in milliseconds makes the query differ from run to run, so a cache that
    // keys on the query holds no answer for it.
    QUrlQuery consulta;
    consulta.addQueryItem(QStringLiteral("velmora-comprobar"),
                          QString::number(QDateTime::currentMSecsSinceEpoch()));
    pasada.setQuery(consulta);
    try {
        const RespuestaHttp origen = co_await http_.traer(
            http_.peticion(pasada, http_.plazos.transferencia, Agente::launcher), limite);
        // An error status from the origin says nothing about the copy's age, so just a successful
        // answer with a different body counts as stale.
        if (!exito(origen.estado) || origen.cuerpo == recibido)
            co_return;
    } catch (const std::exception&) {
        // Past the cache nothing came: nothing to compare with.
        co_return;
    }
    resultado.hallazgos.append(
        {Gravedad::problema,
         url.fileName(),
         {},
         resultado.fuentes[0],
         QStringLiteral("la caché sirve una copia vieja: el origen ya publica otra")});
}

// Each coroutine has its own connection and keeps it across entries, which saves a new handshake
// per file.
QCoro::Task<> ComprobacionPublicacion::recorrer(std::shared_ptr<Fuente> fuente) {
    ConexionSonda conexion(http_.plazos.transferencia);
    while (fuente->siguiente < entradas_.size()) {
        // There is no co_await between reading the cursor and advancing it, so no two connections
        // of a source take the same entry.
        const qsizetype indice = fuente->siguiente++;
        // The limit equals the number of connections, so one failure on each in a row is enough.
        // The loop still runs to the end, to count the entries left unchecked.
        if (fuente->fallosSeguidos >= conexiones) {
            ++fuente->sinComprobar;
        } else {
            co_await comprobarEntrada(conexion, *fuente, indice);
        }
        ++hechos_;
    }
}

QCoro::Task<> ComprobacionPublicacion::comprobarEntrada(ConexionSonda& conexion, Fuente& fuente,
                                                        qsizetype indice) {
    // Stays false when the check throws, which also skips the control file of a file that could
    // not be fetched.
    bool presente = false;
    try {
        // Not a conditional expression: GCC 12 miscompiles a co_await in one.
        if (pedido_.alcance == Alcance::completo)
            presente = co_await comprobarEntero(conexion, fuente, indice);
        else
            presente = co_await comprobarCabeza(conexion, fuente, indice);
        // Any answer, even an error status, shows the source is there.
        fuente.fallosSeguidos = 0;
    } catch (const ErrorPlataforma& error) {
        // After an error the connection may be in the middle of an answer; closing it gives the
        // next request a fresh start.
        conexion.cerrar();
        // ErrorPlataforma counts towards giving up the source; the other exceptions below are
        // reported without touching the count.
        ++fuente.fallosSeguidos;
        anotar(fuente, indice, Gravedad::problema, descripcion(error));
    } catch (const std::exception& error) {
        conexion.cerrar();
        anotar(fuente, indice, Gravedad::problema, descripcion(error));
    }
    // Files smaller than minimoDelta are not asked for a control file.
    if (!presente || entradas_[indice].size < minimoDelta)
        co_return;
    // A separate try files these errors under the .zsync name and keeps them out of
    // fallosSeguidos.
    try {
        co_await comprobarControl(conexion, fuente, indice);
    } catch (const std::exception& error) {
        conexion.cerrar();
        anotar(fuente, indice, Gravedad::problema, descripcion(error),
               entradas_[indice].remota + QStringLiteral(".zsync"));
    }
}

QCoro::Task<bool> ComprobacionPublicacion::comprobarCabeza(ConexionSonda& conexion, Fuente& fuente,
                                                           qsizetype indice) {
    const Entrada& entrada = entradas_[indice];
    const QUrl url = Fuentes::urlDe(fuente.base, entrada.remota);
    CabeceraHttp cabecera;
    if (!fuente.sinHead) {
        cabecera = co_await pedirSiguiendo(conexion, "HEAD", url, {});
        // Once set, this spares the source's later entries the HEAD request. The current entry
        // goes on to the range request below.
        fuente.sinHead = cabecera.estado == 405 || cabecera.estado == 501;
        if (!fuente.sinHead) {
            // False means the file is not there, so neither its ranges nor its control file are
            // asked for.
            if (!comprobarRespuesta(fuente, indice, cabecera, largoDe(cabecera)))
                co_return false;
            co_await comprobarRangos(conexion, fuente, indice, cabecera);
            co_return true;
        }
    }
    // Where HEAD is refused, one byte of the file tells its whole length and its ranges at once.
    cabecera = co_await pedirSiguiendo(conexion, "GET", url, "Range: bytes=0-0\r\n");
    // A server that ignores the range sends the whole file; descartar then closes the connection
    // if that is over 64 KiB.
    co_await descartar(conexion, cabecera);
    // For a 1234-byte file a 206 has Content-Length 1 and the total 1234 in Content-Range. A 200
    // ignored the range, so its Content-Length is the whole size.
    const bool parcial = cabecera.estado == 206 || cabecera.estado == 416;
    if (!comprobarRespuesta(fuente, indice, cabecera,
                            parcial ? totalDeRango(cabecera) : largoDe(cabecera)))
        co_return false;
    // This request was itself a range test, so comprobarRangos is not needed. An empty file cannot
    // return 206 and is left out.
    if (entrada.size > 0 && cabecera.estado != 206) {
        if (fuente.estadoSinRangos == 0)
            fuente.estadoSinRangos = cabecera.estado;
        fuente.sinRangos.append(indice);
    }
    co_return true;
}

QCoro::Task<bool> ComprobacionPublicacion::comprobarEntero(ConexionSonda& conexion, Fuente& fuente,
                                                           qsizetype indice) {
    const Entrada entrada = entradas_[indice];
    const QUrl url = Fuentes::urlDe(fuente.base, entrada.remota);
    const CabeceraHttp cabecera = co_await pedirSiguiendo(conexion, "GET", url, {});
    const std::optional<qint64> largo = largoDe(cabecera);
    if (!comprobarRespuesta(fuente, indice, cabecera, largo)) {
        co_await descartar(conexion, cabecera);
        co_return false;
    }
    // comprobarRespuesta has already reported a wrong declared length, so the body is not
    // downloaded; closing drops it unread.
    if (largo && *largo != entrada.size) {
        conexion.cerrar();
    } else {
        // Reading the next piece while the pool hashes the last one.
        Resumen suma(Resumen::Algoritmo::sha256);
        QFuture<void> pendiente;
        qint64 leidos = 0;
        for (;;) {
            // At most one byte beyond the manifest's size is asked for. For a 10-byte file, after
            // 10 bytes the next read asks for 1: an empty piece means the length is right, a byte
            // means the body is too long.
            const QByteArray trozo =
                co_await conexion.leer(std::min(trozoHash, entrada.size + 1 - leidos));
            if (trozo.isEmpty())
                break;
            leidos += trozo.size();
            bytes_ += trozo.size();
            // The pieces must enter the hash in order and one at a time, so the previous job ends
            // before the next starts. The piece is captured by value because trozo goes out of
            // scope while the pool works.
            if (pendiente.isValid())
                co_await pendiente;
            pendiente = QtConcurrent::run(QThreadPool::globalInstance(),
                                          [&suma, trozo] { suma.agregar(trozo); });
            if (leidos > entrada.size)
                break;
        }
        // The last job still uses suma, so it must end before terminar is called.
        if (pendiente.isValid())
            co_await pendiente;
        // With 10 in the manifest, 7 bytes are reported as "7" and 11 as "más de 10", since
        // reading stopped there and the true length is unknown.
        if (leidos != entrada.size) {
            conexion.cerrar();
            anotar(fuente, indice, Gravedad::problema,
                   QStringLiteral("llegaron %1 bytes y el manifiesto dice %2")
                       .arg(leidos > entrada.size ? QStringLiteral("más de %1").arg(entrada.size)
                                                  : QString::number(leidos))
                       .arg(entrada.size));
        } else if (hex(suma.terminar()) != entrada.hash) {
            // Reached when the length is right, so one damaged file is not reported for both its
            // size and its hash.
            anotar(fuente, indice, Gravedad::problema,
                   QStringLiteral("su contenido no es el del manifiesto (otro SHA-256)"));
        }
    }
    co_await comprobarRangos(conexion, fuente, indice, cabecera);
    co_return true;
}

bool ComprobacionPublicacion::comprobarRespuesta(Fuente& fuente, qsizetype indice,
                                                 const CabeceraHttp& cabecera,
                                                 std::optional<qint64> tamano) {
    const Entrada& entrada = entradas_[indice];
    // An empty file has no byte to ask for: "416, bytes */0" is its answer to a range.
    const bool vacio = cabecera.estado == 416 && tamano == 0;
    // tamano == 0 is false for an unknown size, so a 416 that does not state a total of 0 is still
    // an error.
    if (!exito(cabecera.estado) && !vacio) {
        anotar(fuente, indice, Gravedad::problema, textoEstado(cabecera.estado));
        return false;
    }
    // Compressed bytes would match neither the size nor the hash in the manifest. "identity" means
    // no compression and is accepted.
    const QByteArray codificacion = cabecera.valor("content-encoding");
    if (!codificacion.isEmpty() && codificacion.toLower() != "identity")
        anotar(fuente, indice, Gravedad::problema,
               QStringLiteral("llega comprimido (Content-Encoding: %1) aunque se pidió sin "
                              "comprimir")
                   .arg(QString::fromLatin1(codificacion)));
    // A wrong or unknown size is recorded but does not make the result false: the file is there,
    // and its other checks go on.
    if (!tamano)
        anotar(fuente, indice, Gravedad::aviso, QStringLiteral("la respuesta no dice su tamaño"));
    else if (*tamano != entrada.size)
        anotar(fuente, indice, Gravedad::problema,
               QStringLiteral("tiene %1 bytes y el manifiesto dice %2")
                   .arg(*tamano)
                   .arg(entrada.size));
    // The life must be at least 604,800 seconds. Objects that miss it are collected, as one server
    // setting tends to affect them all and would otherwise fill the report.
    if (esObjeto(entrada)) {
        const std::optional<qint64> vida = vidaEnCache(cabecera);
        if (!vida || *vida < vidaObjeto) {
            if (fuente.objetosSinVida.isEmpty())
                fuente.cacheObjeto = textoCache(cabecera);
            fuente.objetosSinVida.append(indice);
        }
    }
    return true;
}

QCoro::Task<> ComprobacionPublicacion::comprobarRangos(ConexionSonda& conexion, Fuente& fuente,
                                                       qsizetype indice,
                                                       const CabeceraHttp& cabecera) {
    if (entradas_[indice].size == 0)
        co_return;
    // The header tells for every file; one real request per source shows it is true. A source
    // that has refused one range is asked no more.
    const bool anuncia = cabecera.contiene("accept-ranges", "bytes");
    // The first announcing file is probed and later ones pass on their header. A file that does
    // not announce is probed while no refusal is known, and afterwards listed without a request.
    if (anuncia && fuente.rangoProbado)
        co_return;
    if (!anuncia && fuente.estadoSinRangos != 0) {
        fuente.sinRangos.append(indice);
        co_return;
    }
    // Set before the wait below, so the other connections of the source do not send the same probe
    // meanwhile.
    fuente.rangoProbado = true;
    const QUrl url = Fuentes::urlDe(fuente.base, entradas_[indice].remota);
    const CabeceraHttp rango =
        co_await pedirSiguiendo(conexion, "GET", url, "Range: bytes=0-0\r\n");
    co_await descartar(conexion, rango);
    // A 200 means the server ignored the range and sent everything, which counts as a refusal.
    if (rango.estado != 206) {
        // Another connection may have stored its status during the wait; the first one is kept.
        if (fuente.estadoSinRangos == 0)
            fuente.estadoSinRangos = rango.estado;
        fuente.sinRangos.append(indice);
    }
}

QCoro::Task<> ComprobacionPublicacion::comprobarControl(ConexionSonda& conexion, Fuente& fuente,
                                                        qsizetype indice) {
    const Entrada& entrada = entradas_[indice];
    const QString archivo = entrada.remota + QStringLiteral(".zsync");
    const QUrl url = urlControl(Fuentes::urlDe(fuente.base, entrada.remota));
    const CabeceraHttp cabecera = co_await pedirSiguiendo(conexion, "GET", url, {});
    // Without a control file a player's launcher fetches the whole file: slower, not broken.
    if (cabecera.estado == 404 || cabecera.estado == 410 || !exito(cabecera.estado)) {
        // A missing control file leaves no finding; any other failing status is reported under the
        // .zsync name.
        co_await descartar(conexion, cabecera);
        if (cabecera.estado != 404 && cabecera.estado != 410)
            anotar(fuente, indice, Gravedad::problema, textoEstado(cabecera.estado), archivo);
        co_return;
    }
    QByteArray texto;
    for (;;) {
        // One byte over the limit is allowed in, which tells a file of exactly the maximum size
        // from a longer one.
        const QByteArray trozo = co_await conexion.leer(maximoControlZsync + 1 - texto.size());
        if (trozo.isEmpty())
            break;
        texto += trozo;
        if (texto.size() > maximoControlZsync) {
            // The rest of the body is still unread, so the connection cannot serve another
            // request.
            conexion.cerrar();
            anotar(fuente, indice, Gravedad::problema,
                   QStringLiteral("el archivo de control pasa de %1 MiB: el launcher no lo lee")
                       .arg(maximoControlZsync >> 20),
                   archivo);
            co_return;
        }
    }
    try {
        // The result is dropped: what matters is whether parsing against the manifest's size
        // throws.
        leerControlZsync(texto, entrada.size);
    } catch (const ErrorLauncher& error) {
        anotar(fuente, indice, Gravedad::problema,
               QStringLiteral("el archivo de control no vale: %1").arg(error.mensaje()), archivo);
    }
}

void ComprobacionPublicacion::anotar(const Fuente& fuente, qsizetype indice, Gravedad gravedad,
                                     QString mensaje, QString archivo) {
    const Entrada& entrada = entradas_[indice];
    const bool propio = !archivo.isEmpty();
    // The local path is added when it differs from the remote one, as for an object whose name is
    // just a hash. The two indices serve the sort in comprobar.
    hallados_.append({fuente.indice,
                      indice,
                      {gravedad, propio ? archivo : entrada.remota,
                       entrada.ruta != entrada.remota ? entrada.ruta : QString(), fuente.nombre,
                       std::move(mensaje)}});
}

void ComprobacionPublicacion::anotarAgrupados(const Fuente& fuente) {
    // The index is one past the last entry, so this finding sorts after the others of its source.
    // No entry exists there, which is why anotar is not used.
    if (fuente.sinComprobar > 0)
        hallados_.append({fuente.indice,
                          entradas_.size(),
                          {Gravedad::problema,
                           {},
                           {},
                           fuente.nombre,
                           QStringLiteral("falló %1 veces seguidas: no se comprobaron otros %2 "
                                          "archivos")
                               .arg(conexiones)
                               .arg(fuente.sinComprobar)}});
    // The file named in the finding is not counted again: 4 files give "; también otros 3
    // archivos", and 1 gives nothing.
    const auto otros = [](qsizetype cuantos, const QString& que) {
        return cuantos > 1 ? QStringLiteral("; también otros %1 %2").arg(cuantos - 1).arg(que)
                           : QString();
    };
    if (!fuente.sinRangos.isEmpty()) {
        // The list fills in the order the answers arrive; taking the lowest index names the
        // earliest of these files in the manifest.
        const qsizetype primero =
            *std::min_element(fuente.sinRangos.begin(), fuente.sinRangos.end());
        anotar(fuente, primero, Gravedad::problema,
               sinRangos(fuente.estadoSinRangos) +
                   otros(fuente.sinRangos.size(), QStringLiteral("archivos")));
    }
    if (!fuente.objetosSinVida.isEmpty()) {
        const qsizetype primero =
            *std::min_element(fuente.objetosSinVida.begin(), fuente.objetosSinVida.end());
        // Both placeholders are filled in one call of arg, so a percent sign in the server's
        // header is not taken for a placeholder.
        anotar(fuente, primero, Gravedad::aviso,
               QStringLiteral("un objeto no cambia nunca, pero se sirve sin una vida larga en "
                              "caché (%1): pon \"public, max-age=31536000, immutable\"%2")
                   .arg(fuente.cacheObjeto,
                        otros(fuente.objetosSinVida.size(), QStringLiteral("objetos"))));
    }
}
