/*
 * Checks the arithmetic that turns block origins into byte ranges, and the journal that remembers
 * which ranges a part file holds. Ranges are half-open, and the last block may be shorter than the
 * others. Small text maps of blocks and hand-made ranges give results that can be worked out on
 * paper. The journal test runs through its life in order: nothing recorded, started, appended to,
 * torn and deleted.
 */
#include "support/carpeta_temporal.h"
#include "update/delta/plan_delta.h"

#include <gtest/gtest.h>

namespace {

/// Block marks from a text: '.' missing, 'p' in the part file, 'v' found in the old file.
OrigenBloques origenDe(const char* marcas) {
    OrigenBloques origen(qint64(std::strlen(marcas)));
    // An old-file block gets b * 100 as its source, a non-negative offset as real ones are.
    for (qint64 b = 0; b < origen.bloques(); ++b)
        origen.poner(b, marcas[b] == '.'   ? OrigenBloques::falta
                        : marcas[b] == 'p' ? OrigenBloques::enParte
                                           : b * 100);
    return origen;
}

TEST(PlanDelta, RangosQueFaltanJuntanVecinosYCortanElFinal) {
    // 10 blocks of 100 bytes, the last one 50.
    const OrigenBloques origen = origenDe("..vv.pv...");
    // Blocks 0 and 1 join into 0 to 200, block 4 stands alone, and 7 to 9 join but stop at 950
    // instead of 1000.
    EXPECT_EQ(rangosQueFaltan(origen, 100, 950),
              (QList<RangoBytes>{{0, 200}, {400, 500}, {700, 950}}));
    // Blocks 2, 3, 5 and 6 have a source, whether old file or part file: 400 bytes.
    EXPECT_EQ(bytesConOrigen(origen, 100, 950), 400);
    EXPECT_EQ(prefijoEnParte(origenDe("pp.p"), 100, 350), 200);
    EXPECT_EQ(prefijoEnParte(origenDe("pppp"), 100, 350), 350);
}

TEST(PlanDelta, SoloLosBloquesCubiertosEnterosEstanEnLaParte) {
    OrigenBloques origen = origenDe("..........");
    // Block 1 is covered only by joining 0-150 with 150-210. The range from 880 misses the start
    // of block 8 but covers the short block 9 whole, so 200 to 900 is still missing.
    marcarEnParte(origen, {{0, 150}, {150, 210}, {450, 460}, {880, 950}}, 100, 950);
    EXPECT_EQ(rangosQueFaltan(origen, 100, 950), (QList<RangoBytes>{{200, 900}}));
    // The ranges come unsorted; 0-150 and 150-210 touch, and the gap before 300 ends the prefix.
    EXPECT_EQ(prefijoCubierto({{300, 400}, {0, 150}, {150, 210}}), 210);
    EXPECT_EQ(prefijoCubierto({{10, 400}}), 0);
}

TEST(PlanDelta, SoloSeTomaLoQueCaeEnLosRangosPedidos) {
    const QList<RangoBytes> pedidos = {{100, 200}, {300, 400}, {500, 600}};
    const struct {
        RangoBytes llega;
        QList<RangoBytes> partes;
    } casos[] = {
        {{120, 180}, {{120, 180}}},
        {{0, 100}, {}},
        {{200, 300}, {}},
        {{150, 350}, {{150, 200}, {300, 350}}},
        // A server that merged the ranges asked for across the gaps between them.
        {{100, 600}, {{100, 200}, {300, 400}, {500, 600}}},
        {{550, 900}, {{550, 600}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.llega.inicio);
        EXPECT_EQ(partesEn(caso.llega, pedidos), caso.partes);
    }
}

TEST(PlanDelta, ElDiarioGuardaLosRangosDeSuVersion) {
    CarpetaTemporal carpeta;
    const QString parte = carpeta.ruta(QStringLiteral("root.pck.part"));
    DiarioBloques diario(parte);
    EXPECT_FALSE(diario.leer(QStringLiteral("abc"), 950));

    diario.empezar(QStringLiteral("abc"), 950, {{0, 300}});
    diario.anotar({500, 600});
    EXPECT_EQ(*diario.leer(QStringLiteral("abc"), 950), (QList<RangoBytes>{{0, 300}, {500, 600}}));
    EXPECT_FALSE(diario.leer(QStringLiteral("otra"), 950)) << "another version's record";
    EXPECT_FALSE(diario.leer(QStringLiteral("abc"), 951)) << "another size";

    // A launcher killed while appending leaves a torn last line: it is ignored.
    QFile archivo(diario.ruta());
    ASSERT_TRUE(archivo.open(QIODevice::Append));
    // No newline is written, which is what marks the line as torn.
    archivo.write("700 8");
    archivo.close();
    EXPECT_EQ(*diario.leer(QStringLiteral("abc"), 950), (QList<RangoBytes>{{0, 300}, {500, 600}}));

    diario.borrar();
    EXPECT_FALSE(diario.existe());
}

} // namespace
