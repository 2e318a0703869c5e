#include "update/delta/ensamblado_delta.h"

#include "base/hex.h"
#include "base/plataforma.h"
#include "base/resumen.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 trozo = 1 << 20;
// The new file's data goes to the disk while the rest is assembled, a stretch this long at a
// time, rather than all of it in the flush before the move.
constexpr qint64 tramoAlDisco = 8 << 20;

/// A file descriptor closed at the end of its scope.
class Descriptor {
public:
    Descriptor(const QString& ruta, int modo) : fd_(::open(QFile::encodeName(ruta), modo, 0644)) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

/// Reads n bytes at a place; past the end of the file come zeros (a short last block matched
/// against zero padding). False on a read error.
bool leerEn(int fd, unsigned char* destino, qint64 n, qint64 posicion) {
    while (n > 0) {
        const ssize_t leidos = ::pread(fd, destino, size_t(n), off_t(posicion));
        if (leidos < 0 && errno == EINTR)
            continue;
        if (leidos < 0)
            return false;
        if (leidos == 0) {
            std::memset(destino, 0, size_t(n));
            return true;
        }
        destino += leidos;
        n -= leidos;
        posicion += leidos;
    }
    return true;
}

bool escribirEn(int fd, const unsigned char* origen, qint64 n, qint64 posicion) {
    while (n > 0) {
        const ssize_t escritos = ::pwrite(fd, origen, size_t(n), off_t(posicion));
        if (escritos < 0 && errno == EINTR)
            continue;
        if (escritos <= 0)
            return false;
        origen += escritos;
        n -= escritos;
        posicion += escritos;
    }
    return true;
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
    const Descriptor antiguo(viejo, O_RDONLY | O_CLOEXEC);
    const Descriptor nuevo(parte, O_RDWR | O_CREAT | O_CLOEXEC);
    if (antiguo.fd() < 0 || nuevo.fd() < 0)
        return {{}, descripcionErrno(errno)};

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
        if (!leerEn(deParte ? nuevo.fd() : antiguo.fd(), buffer, tramo.largo,
                    deParte ? tramo.destino : tramo.fuente) ||
            (!deParte && !escribirEn(nuevo.fd(), buffer, tramo.largo, tramo.destino))) {
            error = errno;
            break;
        }
        relevo.lleno(turno, tramo.largo);
        turno ^= 1;
        if (const qint64 hecho = tramo.destino + tramo.largo; hecho - alDisco >= tramoAlDisco) {
            adelantarEscritura(nuevo.fd(), alDisco, hecho - alDisco);
            alDisco = hecho;
        }
    }
    // The hashing thread drains what was handed over, then stops.
    relevo.paraLlenar(turno);
    relevo.paraLlenar(turno ^ 1);
    relevo.terminar();
    resumen.join();
    if (error == 0 && ::ftruncate(nuevo.fd(), off_t(largo)) != 0)
        error = errno;
    if (error != 0)
        return {{}, descripcionErrno(error)};
    if (!fallo.isEmpty())
        return {{}, fallo};
    return {hex(sha.terminar()), {}};
}
