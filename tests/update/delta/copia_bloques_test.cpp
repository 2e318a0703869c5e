#include "support/carpeta_temporal.h"
#include "support/esperas.h"
#include "support/zsync_prueba.h"
#include "update/delta/buscador_bloques.h"
#include "update/delta/copia_bloques.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr qint64 tamBloque = 4096;

/// An old file of 64 blocks and a part file of 40 blocks of garbage, the new file's blocks 0 to
/// 39 found in the old one at these places.
struct Copia {
    CarpetaTemporal carpeta;
    QByteArray viejo = bytesAleatorios(64 * tamBloque, 1);
    QString rutaViejo = carpeta.escribir(QStringLiteral("viejo.pck"), viejo);
    QString parte =
        carpeta.escribir(QStringLiteral("nuevo.pck.part"), QByteArray(40 * tamBloque, '\xEE'));
    std::shared_ptr<OrigenBloques> origen = std::make_shared<OrigenBloques>(40);

    /// Records the stretch as found by the search and offers it.
    void ofrecer(CopiaBloques& copia, TramoHallado tramo) {
        for (qint64 b = 0; b * tamBloque < tramo.largo; ++b)
            origen->poner(tramo.destino / tamBloque + b, tramo.fuente + b * tamBloque);
        copia.ofrecer(tramo);
    }
    bool copiado(const TramoHallado& tramo) const {
        for (qint64 b = 0; b * tamBloque < tramo.largo; ++b)
            if (origen->de(tramo.destino / tamBloque + b) != OrigenBloques::enParte)
                return false;
        return true;
    }
};

TEST(CopiaBloques, CopiaLoHalladoYDejaLoQueNoPuedeAlEnsamblado) {
    Copia c;
    // The stretch past the old file's end is offered first: the others come after it.
    const TramoHallado alFinal{30 * tamBloque, 62 * tamBloque, 4 * tamBloque};
    const TramoHallado tramos[] = {
        {0, 5 * tamBloque + 17, 10 * tamBloque},
        {10 * tamBloque, 0, tamBloque},
        {20 * tamBloque, 40 * tamBloque, 8 * tamBloque},
    };
    CopiaBloques copia(c.rutaViejo, c.parte, c.origen, tamBloque);
    c.ofrecer(copia, alFinal);
    for (const TramoHallado& tramo : tramos)
        c.ofrecer(copia, tramo);
    ASSERT_TRUE(esperarHasta([&] {
        return std::all_of(std::begin(tramos), std::end(tramos),
                           [&](const TramoHallado& t) { return c.copiado(t); });
    }));
    EXPECT_EQ(copia.terminar(), QString());

    const QByteArray parte = c.carpeta.leer(QStringLiteral("nuevo.pck.part"));
    for (const TramoHallado& tramo : tramos)
        EXPECT_EQ(parte.mid(tramo.destino, tramo.largo), c.viejo.mid(tramo.fuente, tramo.largo))
            << "at " << tramo.destino;
    // Its zeros are the assembly's, and so is the whole stretch.
    for (qint64 b = 30; b < 34; ++b)
        EXPECT_EQ(c.origen->de(b), (b + 32) * tamBloque) << "block " << b;
    EXPECT_EQ(parte.size(), 40 * tamBloque);
}

TEST(CopiaBloques, UnaParteQueNoSeAbreEsUnError) {
    Copia c;
    const TramoHallado tramo{0, 0, 4 * tamBloque};
    CopiaBloques copia(c.rutaViejo, c.carpeta.ruta(QStringLiteral("no-existe/nuevo.pck.part")),
                       c.origen, tamBloque);
    c.ofrecer(copia, tramo);
    EXPECT_FALSE(copia.terminar().isEmpty());
    EXPECT_EQ(c.origen->de(0), 0);
}

} // namespace
