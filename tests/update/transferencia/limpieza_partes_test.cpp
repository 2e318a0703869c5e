#include "support/carpeta_temporal.h"
#include "update/transferencia/limpieza_partes.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

Entrada entrada(const QString& ruta) {
    Entrada resultado;
    resultado.ruta = ruta;
    resultado.remota = ruta;
    return resultado;
}

TEST(LimpiezaPartes, SoloLasPartesDeEntradasQueYaNoEstan) {
    const struct {
        QString archivo;
        bool queda;
    } casos[] = {
        {"viejo.pck.part", false},
        {"viejo.pck.part.sha256", false},
        {"viejo.pck.part.bloques", false},
        {"carpeta/honda/retirado.bin.part", false},
        {"a.bin.part", true},
        {"a.bin.part.sha256", true},
        {"a.bin.part.bloques", true},
        {"pack/b.pck.part", true},
        {"listado.part", true},
        {"listado.part.part", true},
        {"viejo.pck", true},
        {"notas.txt", true},
        {"copia.PART", true},
        {"launcher.cache", true},
    };
    CarpetaTemporal carpeta;
    CarpetaTemporal fuera;
    for (const auto& caso : casos)
        carpeta.escribir(caso.archivo, "x");
    // A link to a folder outside the data folder is not followed.
    fuera.escribir(QStringLiteral("ajeno.part"), "x");
    ASSERT_TRUE(QFile::link(fuera.ruta(), carpeta.ruta(QStringLiteral("enlace"))));

    borrarPartesHuerfanas(carpeta.ruta(),
                          {entrada(QStringLiteral("a.bin")), entrada(QStringLiteral("pack//b.pck")),
                           entrada(QStringLiteral("listado.part"))});

    for (const auto& caso : casos)
        EXPECT_EQ(carpeta.existe(caso.archivo), caso.queda) << caso.archivo.toStdString();
    EXPECT_TRUE(fuera.existe(QStringLiteral("ajeno.part")));
}

} // namespace
