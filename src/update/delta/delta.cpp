#include "update/delta/delta.h"

#include "base/error.h"
#include "base/plataforma.h"
#include "base/reloj.h"
#include "red/http.h"
#include "update/delta/bajada_rangos.h"
#include "update/delta/buscador_bloques.h"
#include "update/delta/control_zsync.h"
#include "update/delta/copia_bloques.h"
#include "update/delta/ensamblado_delta.h"
#include "update/delta/llegadas.h"
#include "update/delta/plan_delta.h"
#include "update/delta/tabla_bloques.h"
#include "update/transferencia/archivo_parte.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

QUrl urlControl(const QUrl& url) {
    QUrl control = url;
    control.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".zsync"), QUrl::TolerantMode);
    return control;
}

namespace {

constexpr Milisegundos intervaloProgreso{200};

/// The control file's bytes, read up to maximoControlZsync. Throws on any failure.
QCoro::Task<QByteArray> traerControl(ServicioHttp& http, QUrl url) {
    const RespuestaHttp respuesta = co_await http.traer(
        http.peticion(url, http.plazos.transferencia, Agente::ninguno),
        {maximoControlZsync, QStringLiteral("archivo de control demasiado grande")});
    if (!respuesta.esHttp || respuesta.estado != 200)
        throw ErrorLauncher(QStringLiteral("sin archivo de control"));
    co_return respuesta.cuerpo;
}

/// The block table and where each block is, once the old file has been searched.
struct Busqueda {
    std::shared_ptr<const TablaBloques> tabla;
    std::shared_ptr<OrigenBloques> origen;
    /// Still copying its last stretch; the assembly waits for it.
    std::shared_ptr<CopiaBloques> copia;
    QString error;
};

/// The blocks found are copied into the part file meanwhile.
Busqueda buscar(ControlZsync control, QList<RangoBytes> presentes, QString viejo, QString parte,
                std::shared_ptr<std::atomic<qint64>> hallados) {
    Busqueda busqueda;
    try {
        const qint64 tamBloque = control.tamBloque;
        const qint64 largo = control.largo;
        auto tabla = std::make_shared<const TablaBloques>(std::move(control));
        auto origen = std::make_shared<OrigenBloques>(tabla->bloques());
        marcarEnParte(*origen, presentes, tamBloque, largo);
        auto copia = std::make_shared<CopiaBloques>(viejo, parte, origen, tamBloque);
        busqueda.error = buscarBloques(*tabla, viejo, *origen, *hallados, copia.get()).error;
        copia->parar();
        if (!busqueda.error.isEmpty())
            copia->terminar();
        busqueda.tabla = std::move(tabla);
        busqueda.origen = std::move(origen);
        busqueda.copia = std::move(copia);
    } catch (const std::exception& error) {
        busqueda.error = QString::fromUtf8(error.what());
    }
    return busqueda;
}

/// The assembly on a thread of the pool, without counting against it: its threads mostly wait
/// for the network, the disk or each other, and other work must not wait behind them.
/// The search's copy ends before the assembly does: nothing writes into the part file after.
Ensamblado ensamblarAparte(QString viejo, QString parte,
                           std::shared_ptr<const OrigenBloques> origen,
                           std::shared_ptr<CopiaBloques> copia, qint64 tamBloque, qint64 largo,
                           std::shared_ptr<Llegadas> llegadas, std::stop_token parar) {
    QThreadPool::globalInstance()->releaseThread();
    const struct Vuelta {
        ~Vuelta() { QThreadPool::globalInstance()->reserveThread(); }
    } vuelta;
    Ensamblado ensamblado =
        ensamblarDelta(viejo, parte, *origen, tamBloque, largo, *llegadas, std::move(parar));
    if (const QString fallo = copia->terminar(); !fallo.isEmpty() && ensamblado.error.isEmpty())
        ensamblado = {{}, fallo};
    return ensamblado;
}

/// The delta of one file; every step that fails throws, and bajarDelta falls back.
class Delta {
public:
    Delta(ServicioHttp& http, Reloj& reloj, Entrada entrada, QUrl url, QString viejo, QString parte,
          std::shared_ptr<Ritmo> ritmo, std::function<void(qint64)> progreso)
        : http_(http), reloj_(reloj), entrada_(std::move(entrada)), url_(std::move(url)),
          viejo_(std::move(viejo)), parte_(std::move(parte)), ritmo_(std::move(ritmo)),
          diario_(parte_), progreso_(std::move(progreso)) {}

    /// What of the new file the part file already holds; false when a plain download should
    /// go on without a delta.
    bool preparar() {
        const bool posible = entrada_.size >= minimoDelta && QFileInfo(viejo_).isFile();
        if (!diario_.existe()) {
            // Nothing of an earlier delta to keep or clear up: the plain download reads its own
            // part file.
            if (!posible)
                return false;
            // A plain download's part file of this version is a verified start of the file;
            // one it has completed is its own business.
            const qint64 aprovechables = bytesAprovechables(parte_, entrada_);
            if (aprovechables >= entrada_.size)
                return false;
            if (aprovechables > 0)
                presentes_.append({0, aprovechables});
        } else if (const auto anotados = diario_.leer(entrada_.hash, entrada_.size);
                   anotados && cabenEnParte(*anotados)) {
            presentes_ = *anotados;
        } else {
            // A record of another version, or of bytes the part file no longer holds (it was
            // removed or cut): nothing in it can be trusted.
            descartarParte(parte_);
            diario_.borrar();
        }
        return posible;
    }

    QCoro::Task<bool> ejecutar() {
        const QByteArray texto = co_await traerControl(http_, urlControl(url_));
        ControlZsync control = leerControlZsync(texto, entrada_.size);
        const qint64 tamBloque = control.tamBloque;

        // Every write from the search on lands out of order: the record must exist before the
        // first.
        if (!diario_.existe()) {
            if (presentes_.isEmpty())
                empezarParte(parte_, entrada_);
            diario_.empezar(entrada_.hash, entrada_.size, presentes_);
        }
        auto hallados = std::make_shared<std::atomic<qint64>>(0);
        const qint64 yaPresentes = bytesPresentes();
        Busqueda busqueda;
        {
            const auto latido = informar([=] { return yaPresentes + hallados->load(); });
            QFuture<Busqueda> enCurso =
                QtConcurrent::run(QThreadPool::globalInstance(), buscar, std::move(control),
                                  presentes_, viejo_, parte_, hallados);
            busqueda = co_await enCurso;
        }
        if (!busqueda.error.isEmpty())
            throw ErrorPlataforma(busqueda.error);
        OrigenBloques& origen = *busqueda.origen;

        const qint64 conocidos = bytesConOrigen(origen, tamBloque, entrada_.size);
        progreso_(conocidos);

        // The assembly runs beside the fetch, a missing block waiting until its range arrives.
        auto llegadas = std::make_shared<Llegadas>();
        std::stop_source parar;
        // Once the event loop has quit, no range arrives and the pool's threads are waited for
        // before the process ends: the assembly must not wait on.
        const QObject alSalir;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &alSalir,
                         [parar]() mutable { parar.request_stop(); });
        QFuture<Ensamblado> montaje = QtConcurrent::run(
            QThreadPool::globalInstance(), ensamblarAparte, viejo_, parte_, busqueda.origen,
            busqueda.copia, tamBloque, entrada_.size, llegadas, parar.get_token());
        std::exception_ptr falloRangos;
        try {
            co_await traerFaltantes(rangosQueFaltan(origen, tamBloque, entrada_.size), conocidos,
                                    llegadas);
        } catch (...) {
            falloRangos = std::current_exception();
            parar.request_stop();
        }
        llegadas->terminar();
        // Until it has ended the assembly writes into the part file, whatever the fetch did.
        const Ensamblado ensamblado = co_await montaje;
        if (falloRangos)
            std::rethrow_exception(falloRangos);
        if (!ensamblado.error.isEmpty())
            throw ErrorPlataforma(ensamblado.error);
        if (ensamblado.hash != entrada_.hash) {
            // Wrong blocks (a control file of another file): nothing in the part file is sure.
            descartarParte(parte_);
            diario_.borrar();
            co_return false;
        }
        diario_.borrar();
        co_return true;
    }

    /// Leaves the part file as a plain download resumes it: its verified start, or nothing
    /// when the server serves no ranges.
    void soltar(bool sinRangos) {
        if (!diario_.existe())
            return;
        const qint64 prefijo = sinRangos ? 0 : prefijoCubierto(presentes_);
        if (prefijo == 0)
            descartarParte(parte_);
        else
            QFile(parte_).resize(prefijo);
        diario_.borrar();
    }

private:
    bool cabenEnParte(const QList<RangoBytes>& rangos) const {
        const MarcaArchivo marca = marcaArchivo(parte_);
        for (const RangoBytes& rango : rangos)
            if (rango.fin > marca.size)
                return false;
        return marca.existe();
    }

    qint64 bytesPresentes() const {
        qint64 bytes = 0;
        for (const RangoBytes& rango : presentes_)
            bytes += rango.largo();
        return bytes;
    }

    std::unique_ptr<Latido> informar(std::function<qint64()> bytes) {
        return reloj_.cada(intervaloProgreso, [progreso = progreso_, bytes] { progreso(bytes()); });
    }

    QCoro::Task<> traerFaltantes(QList<RangoBytes> faltan, qint64 conocidos,
                                 std::shared_ptr<Llegadas> llegadas) {
        if (faltan.isEmpty())
            co_return;
        QFile archivo(parte_);
        if (!archivo.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            throw ErrorPlataforma(archivo.errorString());
        qint64 recibidos = 0;
        DestinoRangos destino;
        // Only the ranges asked for are written, each byte once: the assembly writes
        // everywhere else meanwhile and may have hashed what arrived, and a server may send
        // more (ranges merged across a gap, a part again).
        const auto nuevas = [&](RangoBytes rango) {
            QList<RangoBytes> piezas;
            for (const RangoBytes& pedida : partesEn(rango, faltan))
                piezas += llegadas->faltanEn(pedida);
            return piezas;
        };
        destino.escribir = [&](qint64 posicion, QByteArrayView trozo) {
            for (const RangoBytes& pieza : nuevas({posicion, posicion + trozo.size()})) {
                if (!archivo.seek(pieza.inicio) ||
                    archivo.write(trozo.data() + (pieza.inicio - posicion), pieza.largo()) !=
                        pieza.largo())
                    throw ErrorPlataforma(archivo.errorString());
                recibidos += pieza.largo();
            }
            progreso_(conocidos + recibidos);
        };
        destino.completado = [&](RangoBytes rango) {
            for (const RangoBytes& pieza : nuevas(rango)) {
                diario_.anotar(pieza);
                presentes_.append(pieza);
                llegadas->llego(pieza);
            }
        };
        co_await bajarRangos(http_, reloj_, url_, faltan, entrada_.size, ritmo_, destino);
    }

    ServicioHttp& http_;
    Reloj& reloj_;
    const Entrada entrada_;
    const QUrl url_;
    const QString viejo_;
    const QString parte_;
    const std::shared_ptr<Ritmo> ritmo_;
    DiarioBloques diario_;
    std::function<void(qint64)> progreso_;
    /// Ranges of the new file in the part file: found there at the start, or fetched.
    QList<RangoBytes> presentes_;
};

} // namespace

QCoro::Task<bool> bajarDelta(ServicioHttp& http, Reloj& reloj, Entrada entrada, QUrl url,
                             QString viejo, QString parte, std::shared_ptr<Ritmo> ritmo,
                             std::function<void(qint64)> progreso) {
    Delta delta(http, reloj, std::move(entrada), std::move(url), std::move(viejo), std::move(parte),
                std::move(ritmo), std::move(progreso));
    if (!delta.preparar()) {
        delta.soltar(false);
        co_return false;
    }
    bool sinRangos = false;
    try {
        if (co_await delta.ejecutar())
            co_return true;
    } catch (const RangosNoAdmitidos&) {
        sinRangos = true;
    } catch (const std::exception&) {
        // Any failure of the delta leaves the plain download to do the work.
    }
    delta.soltar(sinRangos);
    co_return false;
}
