#include "support/carpeta_temporal.h"
#include "support/esperas.h"
#include "support/piscina_ocupada.h"
#include "support/resumen.h"
#include "update/transferencia/escritura_parte.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr qint64 bloque = EscrituraParte::largoBloque;

/// One writer over a part file in a temporary folder (or over `ruta`), and what it signalled.
struct Prueba {
    explicit Prueba(qint64 porLlegar, const QByteArray& prefijo = {}, QString ruta = {}) {
        parte = ruta.isEmpty() ? carpeta.ruta(QStringLiteral("root.pck.part")) : ruta;
        Resumen sha(Resumen::Algoritmo::sha256);
        if (!prefijo.isEmpty()) {
            carpeta.escribir(QStringLiteral("root.pck.part"), prefijo);
            sha.agregar(prefijo);
        }
        ArchivoParte archivo;
        EXPECT_EQ(archivo.abrir(parte, prefijo.isEmpty() ? ArchivoParte::Apertura::nueva
                                                         : ArchivoParte::Apertura::continuar),
                  0);
        escritura = std::make_unique<EscrituraParte>(std::move(archivo), std::move(sha), porLlegar);
        QObject::connect(escritura.get(), &EscrituraParte::libre, [this] { ++libres; });
        QObject::connect(escritura.get(), &EscrituraParte::fallo,
                         [this](int numero) { fallos.push_back(numero); });
        QObject::connect(escritura.get(), &EscrituraParte::cerrada, [this] { ++cerradas; });
    }

    /// Hands bytes over as a transfer reads them: at most trozo at a time, each read the last
    /// one available (despachar), waiting on the event loop while every block is in flight.
    void entregar(QByteArrayView bytes, qint64 trozo) {
        while (!bytes.isEmpty()) {
            std::span<char> espacio = escritura->espacio();
            if (espacio.empty()) {
                ASSERT_TRUE(
                    esperarHasta([&] { return !(espacio = escritura->espacio()).empty(); }));
            }
            const qint64 largo = std::min({trozo, bytes.size(), qint64(espacio.size())});
            std::memcpy(espacio.data(), bytes.data(), std::size_t(largo));
            escritura->agregar(largo);
            bytes = bytes.sliced(largo);
            // A transfer that has all its bytes closes instead.
            if (!bytes.isEmpty())
                escritura->despachar();
        }
    }

    /// Closes and waits for the close, done on return or told by `cerrada`, then for anything
    /// that would follow it.
    void cerrar() {
        if (escritura->cerrar())
            ++cerradas;
        ASSERT_TRUE(esperarHasta([this] { return cerradas > 0; }));
        procesarPendientes();
    }

    QByteArray enDisco() const {
        QFile archivo(parte);
        return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
    }

    CarpetaTemporal carpeta;
    QString parte;
    std::unique_ptr<EscrituraParte> escritura;
    int libres = 0;
    std::vector<int> fallos;
    int cerradas = 0;
};

// Whatever the sizes and the reads, the part file ends as what it held plus every byte given,
// and the digest covers exactly those bytes.
TEST(EscrituraParte, LaParteEsLoQueHabiaMasLoRecibidoYSuResumen) {
    const struct {
        const char* nombre;
        qint64 prefijo;
        qint64 cuerpo;
        qint64 trozo;
    } casos[] = {
        {"archivo pequeño de una lectura", 0, 100, 100},
        {"pequeño en lecturas sueltas", 0, 1000, 7},
        {"justo un bloque", 0, bloque, 256 << 10},
        {"bloques y un resto", 0, 3 * bloque + 7, 256 << 10},
        {"más bloques de los que caben en vuelo", 0, (EscrituraParte::bloquesMaximos + 5) * bloque,
         bloque},
        {"lecturas pequeñas despachadas sueltas", 0, 300 << 10, 16 << 10},
        // A part file left by an earlier run, of any size, is continued.
        {"sigue un parcial", bloque + 3, 2 * bloque + 11, 256 << 10},
        {"sigue un parcial con un resto pequeño", 5, 20, 20},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const QByteArray todo = aleatorio(caso.prefijo + caso.cuerpo, 7);
        Prueba prueba(caso.cuerpo, todo.first(caso.prefijo));

        prueba.entregar(QByteArrayView(todo).sliced(caso.prefijo), caso.trozo);
        prueba.cerrar();

        EXPECT_EQ(prueba.cerradas, 1);
        EXPECT_TRUE(prueba.fallos.empty());
        EXPECT_EQ(prueba.escritura->numero(), 0);
        EXPECT_EQ(prueba.enDisco().size(), todo.size());
        EXPECT_TRUE(prueba.enDisco() == todo);
        EXPECT_EQ(hex(prueba.escritura->resumen()), sha256(todo));
    }
}

// However far the disk falls behind, no more than bloquesMaximos blocks are held: then there is
// no room for another byte until one comes back, which `libre` tells.
TEST(EscrituraParte, ConTodosLosBloquesEnVueloNoHayMasSitioHastaQueVuelveUno) {
    const qint64 cuerpo = (EscrituraParte::bloquesMaximos + 2) * bloque;
    const QByteArray bytes = aleatorio(cuerpo, 3);
    Prueba prueba(cuerpo);
    PiscinaOcupada piscina;

    qint64 dados = 0;
    for (std::span<char> espacio;
         dados < cuerpo && !(espacio = prueba.escritura->espacio()).empty();) {
        std::memcpy(espacio.data(), bytes.constData() + dados, espacio.size());
        prueba.escritura->agregar(qint64(espacio.size()));
        dados += qint64(espacio.size());
    }
    EXPECT_EQ(dados, EscrituraParte::bloquesMaximos * bloque);
    EXPECT_TRUE(prueba.escritura->llena());
    procesarPendientes();
    EXPECT_EQ(prueba.libres, 0);

    piscina.soltar();
    ASSERT_TRUE(esperarHasta([&] { return prueba.libres > 0; }));
    EXPECT_FALSE(prueba.escritura->llena());
    prueba.entregar(QByteArrayView(bytes).sliced(dados), bloque);
    prueba.cerrar();
    EXPECT_TRUE(prueba.enDisco() == bytes);
    EXPECT_EQ(hex(prueba.escritura->resumen()), sha256(bytes));
}

// A stalled or failed transfer closes the writer while its blocks still wait for the disk: the
// close is told only once every byte given is in the part file, so the next attempt continues
// after them and never after a write still in flight.
TEST(EscrituraParte, ElCierreEsperaALosBloquesEnCamino) {
    const QByteArray bytes = aleatorio(3 * bloque + 5, 4);
    Prueba prueba(4 * bloque);
    PiscinaOcupada piscina;
    prueba.entregar(bytes, bloque);

    EXPECT_FALSE(prueba.escritura->cerrar());
    procesarPendientes();
    EXPECT_EQ(prueba.cerradas, 0);
    EXPECT_EQ(prueba.enDisco(), QByteArray());

    piscina.soltar();
    ASSERT_TRUE(esperarHasta([&] { return prueba.cerradas > 0; }));
    EXPECT_TRUE(prueba.enDisco() == bytes);
}

// A cancelled transfer destroys its writer at once. Jobs that have not started are taken back
// from the pool (which may be busy with long work of others), and the part file stays a prefix
// of the body, whatever was in flight.
TEST(EscrituraParte, DestruirlaAMitadDejaUnPrefijoDelCuerpo) {
    const QByteArray bytes = aleatorio(6 * bloque, 5);
    for (const bool ocupada : {true, false}) {
        SCOPED_TRACE(ocupada ? "piscina ocupada" : "piscina libre");
        Prueba prueba(8 * bloque);
        std::optional<PiscinaOcupada> piscina;
        if (ocupada)
            piscina.emplace();
        prueba.entregar(bytes, bloque);

        prueba.escritura.reset();
        procesarPendientes();

        const QByteArray enDisco = prueba.enDisco();
        EXPECT_TRUE(bytes.startsWith(enDisco));
        if (ocupada) {
            EXPECT_EQ(enDisco.size(), 0);
        }
        EXPECT_EQ(prueba.cerradas, 0);
    }
}

// A write that fails stops the writing and is never lost: `fallo` names it once when the jobs
// meet it, and numero() holds it at the close, also when the close wrote the last bytes itself.
TEST(EscrituraParte, UnaEscrituraFallidaSeAvisaYSeConserva) {
    const struct {
        const char* nombre;
        qint64 cuerpo;
        int fallos;
    } casos[] = {
        {"el archivo entero al cerrar", 100, 0},
        {"bloques en manos de los trabajos", 4 * bloque, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Every write to /dev/full fails with ENOSPC, as on a full disk.
        Prueba prueba(caso.cuerpo, {}, QStringLiteral("/dev/full"));
        prueba.entregar(aleatorio(caso.cuerpo, 6), bloque);
        prueba.cerrar();

        EXPECT_EQ(prueba.escritura->numero(), ENOSPC);
        EXPECT_EQ(prueba.fallos, std::vector<int>(std::size_t(caso.fallos), ENOSPC));
        EXPECT_EQ(prueba.cerradas, 1);
    }
}

} // namespace
