#include "update/delta/ensamblado_delta.h"

#include "base/hex.h"
#include "base/plataforma.h"
#include "base/resumen.h"
#include "update/delta/llegadas.h"
#include "update/delta/vaciado_adelantado.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr qint64 trozo = 1 << 20;
/// Pieces read ahead of the hashing and the writing: a stall of the disk does not hold the
/// hashing up for this long, and the memory stays at this many pieces.
constexpr int enCurso = 8;
// The new file's data goes to the disk while the rest is assembled, a stretch this long at a
// time, rather than all of it in the flush before the move.
constexpr qint64 tramoAlDisco = 8 << 20;

/// Reads n bytes at a place; past the end of the file come zeros (a short last block matched
/// against zero padding). 0, or the errno.
int leerEn(ArchivoAbierto& archivo, unsigned char* destino, qint64 n, qint64 posicion) {
    while (n > 0) {
        qint64 leidos = 0;
        if (const int numero =
                archivo.leerEn(reinterpret_cast<char*>(destino), n, posicion, leidos))
            return numero;
        if (leidos == 0) {
            std::memset(destino, 0, size_t(n));
            return 0;
        }
        destino += leidos;
        n -= leidos;
        posicion += leidos;
    }
    return 0;
}

/// One stretch of the new file from one contiguous source.
struct Tramo {
    qint64 destino = 0;
    qint64 largo = 0;
    /// Offset in the old file, or OrigenBloques::enParte, or OrigenBloques::falta (in the part
    /// file once fetched).
    qint64 fuente = 0;

    bool deViejo() const { return fuente >= 0; }
};

/// The stretches of the new file in order, consecutive blocks of contiguous sources merged and
/// cut to at most one piece each.
std::vector<Tramo> tramos(const OrigenBloques& origen, qint64 tamBloque, qint64 largo) {
    std::vector<Tramo> lista;
    for (qint64 b = 0; b < origen.bloques(); ++b) {
        const qint64 destino = b * tamBloque;
        const qint64 n = std::min(tamBloque, largo - destino);
        const qint64 fuente = origen.de(b);
        if (!lista.empty()) {
            Tramo& ultimo = lista.back();
            const bool seguido = fuente < 0
                                     ? ultimo.fuente == fuente
                                     : ultimo.deViejo() && ultimo.fuente + ultimo.largo == fuente;
            if (seguido && ultimo.largo + n <= trozo) {
                ultimo.largo += n;
                continue;
            }
        }
        lista.push_back({destino, n, fuente});
    }
    return lista;
}

/// The pieces between the thread that reads them and the two that use them (the hashing and
/// the writing), in file order through a ring of buffers: a buffer is filled again once both
/// are done with it. Every wait ends on a stop.
class Cinta {
public:
    enum Uso { resumen, escritura };
    struct Pieza {
        const unsigned char* datos;
        Tramo tramo;
    };

    explicit Cinta(std::stop_token parar)
        : buffers_(std::make_unique_for_overwrite<unsigned char[]>(std::size_t(enCurso * trozo))),
          parar_(std::move(parar)) {}

    /// The buffer of the next piece, once both users are done with what it held; nullptr on a
    /// stop.
    unsigned char* paraLlenar() {
        std::unique_lock<std::mutex> cierre(cerrojo_);
        cambio_.wait(cierre, parar_, [&] {
            return llenas_ - std::min(usadas_[resumen], usadas_[escritura]) < enCurso;
        });
        if (parar_.stop_requested())
            return nullptr;
        return buffer(llenas_);
    }
    /// The buffer paraLlenar() gave holds the piece of this stretch.
    void llena(Tramo tramo) {
        {
            const std::lock_guard<std::mutex> guardia(cerrojo_);
            tramos_[llenas_ % enCurso] = tramo;
            ++llenas_;
        }
        cambio_.notify_all();
    }
    /// No piece follows the last one filled: the users drain the ring, then end.
    void terminar() {
        {
            const std::lock_guard<std::mutex> guardia(cerrojo_);
            terminada_ = true;
        }
        cambio_.notify_all();
    }

    /// The next piece for uso, once it is filled; nothing after the last one or on a stop. It
    /// stays valid until usada(uso).
    std::optional<Pieza> siguiente(Uso uso) {
        std::unique_lock<std::mutex> cierre(cerrojo_);
        const qint64 n = usadas_[uso];
        cambio_.wait(cierre, parar_, [&] { return n < llenas_ || terminada_; });
        if (parar_.stop_requested() || n == llenas_)
            return std::nullopt;
        return Pieza{buffer(n), tramos_[n % enCurso]};
    }
    void usada(Uso uso) {
        {
            const std::lock_guard<std::mutex> guardia(cerrojo_);
            ++usadas_[uso];
        }
        cambio_.notify_all();
    }

private:
    unsigned char* buffer(qint64 pieza) const { return buffers_.get() + (pieza % enCurso) * trozo; }

    const std::unique_ptr<unsigned char[]> buffers_;
    Tramo tramos_[enCurso];
    qint64 llenas_ = 0;
    qint64 usadas_[2] = {0, 0};
    bool terminada_ = false;
    std::stop_token parar_;
    std::mutex cerrojo_;
    std::condition_variable_any cambio_;
};

/// The first failure of any thread; recording it stops the others.
class Fallo {
public:
    explicit Fallo(std::stop_source& parar) : parar_(parar) {}

    void poner(const QString& motivo) {
        {
            const std::lock_guard<std::mutex> guardia(cerrojo_);
            if (motivo_.isEmpty())
                motivo_ = motivo;
        }
        parar_.request_stop();
    }
    QString motivo() {
        const std::lock_guard<std::mutex> guardia(cerrojo_);
        return motivo_;
    }

private:
    std::stop_source& parar_;
    std::mutex cerrojo_;
    QString motivo_;
};

void resumir(Cinta& cinta, Resumen& sha, Fallo& fallo) {
    while (const std::optional<Cinta::Pieza> pieza = cinta.siguiente(Cinta::resumen)) {
        try {
            sha.agregar(QByteArrayView(pieza->datos, pieza->tramo.largo));
        } catch (const std::exception& excepcion) {
            fallo.poner(QString::fromUtf8(excepcion.what()));
        }
        cinta.usada(Cinta::resumen);
    }
}

void escribir(Cinta& cinta, ArchivoAbierto& nuevo, VaciadoAdelantado& vaciado, Fallo& fallo) {
    qint64 alDisco = 0;
    while (const std::optional<Cinta::Pieza> pieza = cinta.siguiente(Cinta::escritura)) {
        const Tramo& tramo = pieza->tramo;
        if (tramo.deViejo()) {
            if (const int numero =
                    nuevo.escribirEn(QByteArrayView(pieza->datos, tramo.largo), tramo.destino)) {
                fallo.poner(descripcionErrno(numero));
                return;
            }
        }
        if (const qint64 hecho = tramo.destino + tramo.largo; hecho - alDisco >= tramoAlDisco) {
            nuevo.adelantarEscritura(alDisco, hecho - alDisco);
            vaciado.escritos(hecho - alDisco);
            alDisco = hecho;
        }
        cinta.usada(Cinta::escritura);
    }
}

/// Fills the ring in file order; a fetched stretch is read once its range has arrived.
void leer(Cinta& cinta, const std::vector<Tramo>& lista, ArchivoAbierto& antiguo,
          ArchivoAbierto& nuevo, Llegadas& llegadas, std::stop_token parar, Fallo& fallo) {
    for (const Tramo& tramo : lista) {
        if (tramo.fuente == OrigenBloques::falta &&
            !llegadas.esperar({tramo.destino, tramo.destino + tramo.largo}, parar)) {
            if (!parar.stop_requested())
                fallo.poner(QStringLiteral("la descarga terminó sin traer todos los bloques"));
            return;
        }
        unsigned char* buffer = cinta.paraLlenar();
        if (!buffer)
            return;
        if (const int numero = tramo.deViejo()
                                   ? leerEn(antiguo, buffer, tramo.largo, tramo.fuente)
                                   : leerEn(nuevo, buffer, tramo.largo, tramo.destino)) {
            fallo.poner(descripcionErrno(numero));
            return;
        }
        cinta.llena(tramo);
    }
}

} // namespace

Ensamblado ensamblarDelta(const QString& viejo, const QString& parte, const OrigenBloques& origen,
                          qint64 tamBloque, qint64 largo, Llegadas& llegadas,
                          std::stop_token parar) {
    ArchivoAbierto antiguo;
    ArchivoAbierto nuevo;
    const int errorAntiguo = antiguo.abrir(viejo, ArchivoAbierto::Apertura::lectura);
    const int errorNuevo = nuevo.abrir(parte, ArchivoAbierto::Apertura::lecturaEscritura);
    if (errorAntiguo != 0 || errorNuevo != 0)
        return {{}, descripcionErrno(errorAntiguo != 0 ? errorAntiguo : errorNuevo)};
    const std::vector<Tramo> lista = tramos(origen, tamBloque, largo);

    std::stop_source detener;
    const std::stop_callback desdeFuera(parar, [&detener] { detener.request_stop(); });
    Fallo fallo(detener);
    Resumen sha(Resumen::Algoritmo::sha256);
    {
        Cinta cinta(detener.get_token());
        VaciadoAdelantado vaciado(parte);
        std::jthread resumen;
        std::jthread escritura;
        // Before the threads are joined, however the reading ends.
        const struct Fin {
            Cinta& cinta;
            ~Fin() { cinta.terminar(); }
        } fin{cinta};
        try {
            // A thread that cannot start is a failure like any other: it stops the one that did.
            resumen = std::jthread([&] { resumir(cinta, sha, fallo); });
            escritura = std::jthread([&] { escribir(cinta, nuevo, vaciado, fallo); });
            leer(cinta, lista, antiguo, nuevo, llegadas, detener.get_token(), fallo);
        } catch (const std::exception& excepcion) {
            fallo.poner(QString::fromUtf8(excepcion.what()));
        }
    }
    if (const QString motivo = fallo.motivo(); !motivo.isEmpty())
        return {{}, motivo};
    if (detener.stop_requested())
        return {{}, QStringLiteral("el ensamblado se interrumpió")};
    if (const int numero = nuevo.truncar(largo))
        return {{}, descripcionErrno(numero)};
    return {hex(sha.terminar()), {}};
}
