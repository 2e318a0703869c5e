#include "update/delta/buscador_bloques.h"

#include "base/resumen.h"
#include "update/delta/copia_bloques.h"
#include "update/delta/suma_rodante.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr qint64 trozoLectura = 2 << 20;
constexpr std::size_t largoMd4 = Resumen::largoDe(Resumen::Algoritmo::md4);
/// Below this much old file per thread, more threads cost more than they save.
constexpr qint64 minimoPorHilo = 16 << 20;
/// The longest stretch offered to the copy at once.
constexpr qint64 maximoTramo = 1 << 20;

/// One thread's search over the window starts [desde, hasta) of the old file.
class Segmento {
public:
    Segmento(const TablaBloques& tabla, OrigenBloques& origen, std::atomic<qint64>& hallados,
             CopiaBloques* copia)
        : tabla_(tabla), control_(tabla.control()), origen_(origen), hallados_(hallados),
          copia_(copia), bloque_(control_.tamBloque),
          desplazamiento_(unsigned(std::countr_zero(std::uint64_t(control_.tamBloque)))),
          contexto_(control_.tamBloque * control_.seguidos) {}

    QString buscar(const QString& viejo, qint64 largoViejo, qint64 desde, qint64 hasta) {
        QFile archivo(viejo);
        if (!archivo.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !archivo.seek(desde))
            return archivo.errorString();
        const qint64 capacidad = std::max(trozoLectura, 2 * contexto_) + contexto_;
        std::vector<unsigned char> datos(std::size_t(capacidad), 0);
        qint64 base = desde; // file offset of datos[0]
        qint64 lleno = 0;    // valid bytes in datos
        qint64 leidoHasta = desde;
        qint64 x = desde;
        valida_ = false;
        while (x < hasta) {
            // Keep from x on, and fill the rest; past the end of the old file come zeros, as in
            // zsync, so that a short last block can match.
            const qint64 guardar = lleno - (x - base);
            std::memmove(datos.data(), datos.data() + (x - base), std::size_t(guardar));
            base = x;
            lleno = guardar;
            const qint64 quiero = std::min(capacidad, hasta + contexto_ - base);
            while (lleno < quiero) {
                if (leidoHasta >= largoViejo) {
                    std::memset(datos.data() + lleno, 0, std::size_t(quiero - lleno));
                    lleno = quiero;
                    break;
                }
                const qint64 n = archivo.read(reinterpret_cast<char*>(datos.data()) + lleno,
                                              std::min(quiero - lleno, largoViejo - leidoHasta));
                if (n < 0)
                    return archivo.errorString();
                if (n == 0) {
                    largoViejo = leidoHasta;
                    continue;
                }
                lleno += n;
                leidoHasta += n;
            }
            const qint64 limite = std::min(hasta, base + lleno - contexto_);
            x = control_.seguidos == 2 ? recorrer<2>(datos.data(), base, x, limite)
                                       : recorrer<1>(datos.data(), base, x, limite);
        }
        ofrecer();
        return {};
    }

private:
    /// Searches the window starts [x, limite), all of whose windows lie in datos; answers where
    /// it stopped (past limite after a match that jumped).
    template <int seguidos>
    qint64 recorrer(const unsigned char* datos, qint64 base, qint64 x, qint64 limite) {
        const qint64 bs = bloque_;
        while (x < limite) {
            const unsigned char* p = datos + (x - base);
            if (!valida_) {
                r0_ = SumaRodante::de(p, std::size_t(bs));
                if (seguidos == 2)
                    r1_ = SumaRodante::de(p + bs, std::size_t(bs));
                valida_ = true;
            }
            // Inside a run of matches the next block of the new file is tried alone first, as
            // zsync does: the last block before a change is then found whatever pair the run
            // started with.
            if (siguiente_ != TablaBloques::ningunoMas && continuar(p, x)) {
                x += bs;
                valida_ = false;
                continue;
            }
            siguiente_ = TablaBloques::ningunoMas;
            const std::uint32_t clave =
                tabla_.clave(r0_.empaquetada(), seguidos == 2 ? r1_.empaquetada() : 0);
            if (tabla_.quizas(clave) && confirmar(clave, p, x)) {
                x += bs * seguidos;
                valida_ = false;
                continue;
            }
            r0_.rodar(p[0], p[bs], desplazamiento_);
            if (seguidos == 2)
                r1_.rodar(p[bs], p[2 * bs], desplazamiento_);
            ++x;
        }
        return x;
    }

    /// Whether the block after the last match is at x; records it and moves the run on.
    bool continuar(const unsigned char* p, qint64 x) {
        const std::uint32_t bloque = siguiente_;
        if (control_.suma(bloque) != (r0_.empaquetada() & control_.mascara()))
            return false;
        unsigned char fuerte[largoMd4];
        md4_.resumir(QByteArrayView(p, bloque_), fuerte);
        if (std::memcmp(fuerte, control_.fuerte(bloque), std::size_t(control_.bytesFuerte)) != 0)
            return false;
        anotar(bloque, x);
        seguir(bloque + 1);
        return true;
    }

    void seguir(qint64 bloque) {
        siguiente_ = bloque < control_.bloques() ? std::uint32_t(bloque) : TablaBloques::ningunoMas;
    }

    /// Checks the candidates of a weak hit by their stored sums and MD4; records a match.
    bool confirmar(std::uint32_t clave, const unsigned char* p, qint64 x) {
        const std::uint32_t mascara = control_.mascara();
        const std::uint32_t s0 = r0_.empaquetada() & mascara;
        const std::uint32_t s1 = r1_.empaquetada() & mascara;
        bool resumido[2] = {false, false};
        const auto [primero, ultimo] = tabla_.candidatos(clave);
        for (const std::uint32_t* c = primero; c != ultimo; ++c) {
            const std::uint32_t bloque = *c;
            if (control_.suma(bloque) != s0 ||
                (control_.seguidos == 2 && control_.suma(bloque + 1) != s1))
                continue;
            bool igual = true;
            for (int t = 0; t < control_.seguidos && igual; ++t) {
                if (!resumido[t]) {
                    md4_.resumir(QByteArrayView(p + t * bloque_, bloque_), fuerte_[t]);
                    resumido[t] = true;
                }
                igual = std::memcmp(fuerte_[t], control_.fuerte(bloque + t),
                                    std::size_t(control_.bytesFuerte)) == 0;
            }
            if (!igual)
                continue;
            for (std::uint32_t b = bloque; b != TablaBloques::ningunoMas;
                 b = tabla_.siguienteIgual(b))
                for (int t = 0; t < control_.seguidos; ++t)
                    anotar(b + t, x + t * bloque_);
            seguir(bloque + control_.seguidos);
            return true;
        }
        return false;
    }

    void anotar(qint64 bloque, qint64 desde) {
        if (!origen_.hallar(bloque, desde))
            return;
        const qint64 destino = bloque * bloque_;
        const qint64 n = std::min(bloque_, control_.largo - destino);
        hallados_.fetch_add(n, std::memory_order_relaxed);
        if (!copia_)
            return;
        if (tramo_.largo > 0 && tramo_.destino + tramo_.largo == destino &&
            tramo_.fuente + tramo_.largo == desde && tramo_.largo + n <= maximoTramo) {
            tramo_.largo += n;
            return;
        }
        ofrecer();
        tramo_ = {destino, desde, n};
    }

    void ofrecer() {
        if (copia_ && tramo_.largo > 0)
            copia_->ofrecer(tramo_);
        tramo_ = {};
    }

    const TablaBloques& tabla_;
    const ControlZsync& control_;
    OrigenBloques& origen_;
    std::atomic<qint64>& hallados_;
    CopiaBloques* const copia_;
    /// Found blocks not yet offered to the copy.
    TramoHallado tramo_;
    const qint64 bloque_;
    const unsigned desplazamiento_;
    const qint64 contexto_;
    Resumen md4_{Resumen::Algoritmo::md4};
    SumaRodante r0_;
    SumaRodante r1_;
    bool valida_ = false;
    /// The block a run of matches expects next, or ningunoMas.
    std::uint32_t siguiente_ = TablaBloques::ningunoMas;
    unsigned char fuerte_[2][largoMd4] = {};
};

} // namespace

OrigenBloques::OrigenBloques(qint64 bloques)
    : bloques_(bloques), origen_(std::make_unique<std::atomic<qint64>[]>(std::size_t(bloques))) {
    for (qint64 b = 0; b < bloques; ++b)
        poner(b, falta);
}

Busqueda buscarBloques(const TablaBloques& tabla, const QString& viejo, OrigenBloques& origen,
                       std::atomic<qint64>& hallados, CopiaBloques* copia, int hilos) {
    QFile archivo(viejo);
    if (!archivo.open(QIODevice::ReadOnly))
        return {archivo.errorString()};
    const qint64 largo = archivo.size();
    archivo.close();
    if (hilos <= 0)
        hilos = int(std::clamp<qint64>(largo / minimoPorHilo, 1,
                                       std::clamp(QThread::idealThreadCount(), 1, 8)));

    std::mutex cerrojo;
    QString error;
    const auto buscarTramo = [&](int i) {
        const qint64 desde = largo * i / hilos;
        const qint64 hasta = largo * (i + 1) / hilos;
        try {
            Segmento segmento(tabla, origen, hallados, copia);
            const QString fallo = segmento.buscar(viejo, largo, desde, hasta);
            if (!fallo.isEmpty()) {
                const std::lock_guard<std::mutex> guardia(cerrojo);
                error = fallo;
            }
        } catch (const std::exception& excepcion) {
            const std::lock_guard<std::mutex> guardia(cerrojo);
            error = QString::fromUtf8(excepcion.what());
        }
    };
    std::vector<std::thread> trabajadores;
    for (int i = 1; i < hilos; ++i)
        trabajadores.emplace_back(buscarTramo, i);
    buscarTramo(0);
    for (std::thread& trabajador : trabajadores)
        trabajador.join();
    return {error};
}
