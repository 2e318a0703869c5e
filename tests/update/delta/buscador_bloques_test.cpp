/*
 * Checks the search that finds blocks of a new file inside an old one. Each case builds a control
 * file with zsyncmake, turns it into a block table and runs the search, which writes the places
 * found to an origin object and adds up the bytes found. Where the search succeeds, the places are
 * compared byte by byte with the old file, and the totals with what the edits should have left
 * intact.
 */
#include "support/carpeta_temporal.h"
#include "support/zsync_prueba.h"
#include "update/delta/buscador_bloques.h"
#include "update/delta/control_zsync.h"
#include "update/delta/plan_delta.h"

#include <gtest/gtest.h>

namespace {

struct Resultado {
    QByteArray nuevo;
    QByteArray viejo;
    std::shared_ptr<TablaBloques> tabla;
    std::unique_ptr<OrigenBloques> origen;
    qint64 hallados = 0;
};

/// Searches the blocks of `nuevo` (control file by zsyncmake) in `viejo`.
Resultado buscar(const QByteArray& viejo, const QByteArray& nuevo, int hilos) {
    CarpetaTemporal carpeta;
    Resultado r{nuevo, viejo, nullptr, nullptr, 0};
    const QByteArray control = controlDeZsyncmake(carpeta.escribir(QStringLiteral("n.pck"), nuevo));
    r.tabla = std::make_shared<TablaBloques>(leerControlZsync(control, nuevo.size()));
    r.origen = std::make_unique<OrigenBloques>(r.tabla->bloques());
    // Atomic because the search threads share the count.
    std::atomic<qint64> hallados{0};
    EXPECT_EQ(buscarBloques(*r.tabla, carpeta.escribir(QStringLiteral("v.pck"), viejo), *r.origen,
                            hallados, nullptr, hilos)
                  .error,
              QString());
    r.hallados = hallados;
    return r;
}

/// Every block found must hold, at its place in the old file (zeros past its end), exactly the
/// new file's bytes.
void comprobarHallazgos(const Resultado& r) {
    const qint64 tamBloque = r.tabla->control().tamBloque;
    // A match may start near the old file's end and run past it; two blocks of zeros keep the
    // comparison from coming up short.
    QByteArray viejoRelleno = r.viejo + QByteArray(2 * tamBloque, '\0');
    for (qint64 b = 0; b < r.origen->bloques(); ++b) {
        const qint64 desde = r.origen->de(b);
        if (desde < 0)
            continue;
        // The last block may be short: with blocks of 2048 and a new file of 5000 bytes, block 2
        // has 904.
        const qint64 n = std::min(tamBloque, r.nuevo.size() - b * tamBloque);
        ASSERT_EQ(viejoRelleno.mid(desde, n), r.nuevo.mid(b * tamBloque, n)) << "block " << b;
    }
}

TEST(BuscarBloques, InsercionesCambiosYBorradosNoDesplazanNada) {
    const QByteArray viejo = bytesAleatorios(6 << 20, 1);
    // An edit is an offset, the number of bytes removed there and the bytes put in: the four are
    // an insertion, a replacement, a deletion and a large insertion.
    const std::vector<Edicion> ediciones = {
        {1000, 0, "bytes insertados cerca del principio"},
        {2 << 20, 300, bytesAleatorios(300, 2)},
        {3 << 20, 5000, {}},
        {5 << 20, 0, bytesAleatorios(70000, 3)},
    };
    const QByteArray nuevo = editar(viejo, ediciones);
    const qint64 tocados = bytesTocados(ediciones, nuevo.size(), 2048);
    // One thread, and threads whose segments start at arbitrary offsets.
    for (const int hilos : {1, 5}) {
        SCOPED_TRACE(hilos);
        const Resultado r = buscar(viejo, nuevo, hilos);
        comprobarHallazgos(r);
        EXPECT_EQ(r.hallados, bytesConOrigen(*r.origen, 2048, nuevo.size()));
        // Only blocks touched by an edit may stay unfound; the others are located despite the
        // shift.
        EXPECT_EQ(nuevo.size() - r.hallados, tocados);
    }
}

TEST(BuscarBloques, BloquesRepetidosSeHallanTodos) {
    // Thousands of identical blocks share one representative; each gets a place.
    const QByteArray ceros(4 << 20, '\0');
    const QByteArray nuevo = ceros + bytesAleatorios(10000, 4);
    const Resultado r = buscar(ceros + bytesAleatorios(10000, 5), nuevo, 3);
    comprobarHallazgos(r);
    // 4 MiB of zeros make 2048 blocks; the loop checks 0 to 2046.
    for (qint64 b = 0; b < (4 << 20) / 2048 - 1; ++b)
        ASSERT_GE(r.origen->de(b), 0) << "block " << b;
}

TEST(BuscarBloques, ArchivoViejoIlegibleEsUnError) {
    CarpetaTemporal carpeta;
    const QByteArray nuevo = bytesAleatorios(1 << 20, 6);
    TablaBloques tabla(leerControlZsync(
        controlDeZsyncmake(carpeta.escribir(QStringLiteral("n.pck"), nuevo)), nuevo.size()));
    OrigenBloques origen(tabla.bloques());
    std::atomic<qint64> hallados{0};
    EXPECT_FALSE(buscarBloques(tabla, carpeta.ruta(QStringLiteral("no-existe")), origen, hallados)
                     .error.isEmpty());
}

} // namespace
