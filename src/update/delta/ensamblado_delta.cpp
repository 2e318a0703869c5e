#include "update/delta/ensamblado_delta.h"

#include "base/hex.h"
#include "base/plataforma.h"
#include "base/resumen.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr qint64 trozo = 1 << 20;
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
    /// Offset in the old file, or OrigenBloques::enParte.
    qint64 fuente = 0;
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
            const bool seguido = fuente == OrigenBloques::enParte
                                     ? ultimo.fuente == OrigenBloques::enParte
                                     : ultimo.fuente >= 0 && ultimo.fuente + ultimo.largo == fuente;
            if (seguido && ultimo.largo + n <= trozo) {
                ultimo.largo += n;
                continue;
            }
        }
        lista.push_back({destino, n, fuente});
    }
    return lista;
}

/// Hands filled buffers from the copying thread to the hashing one, two at a time, so that
/// reading and writing overlap the SHA-256.
class Relevo {
public:
    explicit Relevo(qint64 capacidad)
        : buffers_{std::vector<unsigned char>(size_t(capacidad)),
                   std::vector<unsigned char>(size_t(capacidad))} {}

    unsigned char* paraLlenar(int i) {
        std::unique_lock<std::mutex> cierre(cerrojo_);
        cambio_.wait(cierre, [&] { return llenos_[i] == 0; });
        return buffers_[i].data();
    }
    void lleno(int i, qint64 bytes) {
        const std::lock_guard<std::mutex> guardia(cerrojo_);
        llenos_[i] = bytes;
        cambio_.notify_all();
    }
    /// Bytes in buffer i once it is filled; -1 when the copying has ended.
    qint64 esperar(int i) {
        std::unique_lock<std::mutex> cierre(cerrojo_);
        cambio_.wait(cierre, [&] { return llenos_[i] != 0 || terminado_; });
        return llenos_[i] != 0 ? llenos_[i] : -1;
    }
    const unsigned char* datos(int i) const { return buffers_[i].data(); }
    void vaciado(int i) { lleno(i, 0); }
    void terminar() {
        const std::lock_guard<std::mutex> guardia(cerrojo_);
        terminado_ = true;
        cambio_.notify_all();
    }

private:
    std::vector<unsigned char> buffers_[2];
    qint64 llenos_[2] = {0, 0};
    bool terminado_ = false;
    std::mutex cerrojo_;
    std::condition_variable cambio_;
};

} // namespace

Ensamblado ensamblarDelta(const QString& viejo, const QString& parte, const OrigenBloques& origen,
                          qint64 tamBloque, qint64 largo) {
    for (qint64 b = 0; b < origen.bloques(); ++b)
        if (origen.de(b) == OrigenBloques::falta)
            return {{}, QStringLiteral("falta el bloque %1").arg(b)};
    ArchivoAbierto antiguo;
    ArchivoAbierto nuevo;
    const int errorAntiguo = antiguo.abrir(viejo, ArchivoAbierto::Apertura::lectura);
    const int errorNuevo = nuevo.abrir(parte, ArchivoAbierto::Apertura::lecturaEscritura);
    if (errorAntiguo != 0 || errorNuevo != 0)
        return {{}, descripcionErrno(errorAntiguo != 0 ? errorAntiguo : errorNuevo)};

    Resumen sha(Resumen::Algoritmo::sha256);
    Relevo relevo(trozo);
    QString fallo;
    std::thread resumen([&] {
        for (int i = 0;; i ^= 1) {
            const qint64 bytes = relevo.esperar(i);
            if (bytes < 0)
                return;
            try {
                sha.agregar(QByteArrayView(relevo.datos(i), bytes));
            } catch (const std::exception& excepcion) {
                fallo = QString::fromUtf8(excepcion.what());
            }
            relevo.vaciado(i);
        }
    });

    int error = 0;
    int turno = 0;
    qint64 alDisco = 0;
    for (const Tramo& tramo : tramos(origen, tamBloque, largo)) {
        unsigned char* buffer = relevo.paraLlenar(turno);
        const bool deParte = tramo.fuente == OrigenBloques::enParte;
        error = leerEn(deParte ? nuevo : antiguo, buffer, tramo.largo,
                       deParte ? tramo.destino : tramo.fuente);
        if (error == 0 && !deParte)
            error = nuevo.escribirEn(QByteArrayView(buffer, tramo.largo), tramo.destino);
        if (error != 0)
            break;
        relevo.lleno(turno, tramo.largo);
        turno ^= 1;
        if (const qint64 hecho = tramo.destino + tramo.largo; hecho - alDisco >= tramoAlDisco) {
            nuevo.adelantarEscritura(alDisco, hecho - alDisco);
            alDisco = hecho;
        }
    }
    // The hashing thread drains what was handed over, then stops.
    relevo.paraLlenar(turno);
    relevo.paraLlenar(turno ^ 1);
    relevo.terminar();
    resumen.join();
    if (error == 0)
        error = nuevo.truncar(largo);
    if (error != 0)
        return {{}, descripcionErrno(error)};
    if (!fallo.isEmpty())
        return {{}, fallo};
    return {hex(sha.terminar()), {}};
}
