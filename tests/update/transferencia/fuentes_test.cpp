#include "update/transferencia/fuentes.h"

#include <gtest/gtest.h>

namespace {

TEST(Fuentes, UnFalloEnUnaFuenteQueYaNoEsLaActualNoSaltaLaBuena) {
    Fuentes fuentes({QStringLiteral("http://a.example/"), QStringLiteral("http://b.example/")},
                    QStringLiteral("http://s.example/"));
    const int primera = fuentes.actual();
    fuentes.fallo(primera);
    EXPECT_EQ(fuentes.base(fuentes.actual()), "http://b.example/");
    fuentes.fallo(primera);
    EXPECT_EQ(fuentes.base(fuentes.actual()), "http://b.example/");
}

TEST(Fuentes, LosEspejosQueNoSonUrlsQuedanFueraYElLogNoLlevaCredenciales) {
    Fuentes fuentes({QStringLiteral("no es una url/"), QStringLiteral("/solo/ruta/"),
                     QStringLiteral("https://yo:secreto@c.example/p/")},
                    QStringLiteral("http://s.example/"));
    EXPECT_EQ(fuentes.base(fuentes.actual()), "https://yo:secreto@c.example/p/");
    EXPECT_EQ(fuentes.nombre(fuentes.actual()), "https://c.example/p/");
    EXPECT_EQ(fuentes.url(fuentes.actual(), QStringLiteral("a b//c.pck")).toEncoded(),
              "https://yo:secreto@c.example/p/a%20b/c.pck");
    fuentes.fallo(fuentes.actual());
    EXPECT_EQ(fuentes.base(fuentes.actual()), "http://s.example/");
    fuentes.fallo(fuentes.actual());
    EXPECT_EQ(fuentes.base(fuentes.actual()), "https://yo:secreto@c.example/p/");
}

} // namespace
