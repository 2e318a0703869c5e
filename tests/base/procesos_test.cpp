#include "base/procesos.h"
#include "support/carpeta_temporal.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(Canales, LoQueUnExtremoEnviaLoRecibeElOtro) {
    int propio = -1;
    int ajeno = -1;
    ASSERT_EQ(abrirParCanales(propio, ajeno), 0);
    // Nothing sent yet: the read does not wait, and does not count as the end either.
    EXPECT_EQ(recibirDeCanal(propio, 64), std::nullopt);
    EXPECT_TRUE(enviarPorCanal(ajeno, "vivo\n"));
    EXPECT_EQ(recibirDeCanal(propio, 64), QByteArray("vivo\n"));
    EXPECT_TRUE(enviarPorCanal(propio, "sigue\n"));
    EXPECT_EQ(recibirDeCanal(ajeno, 3), QByteArray("sig"));
    EXPECT_EQ(recibirDeCanal(ajeno, 64), QByteArray("ue\n"));

    cerrarCanal(ajeno);
    EXPECT_EQ(recibirDeCanal(propio, 64), QByteArray());
    // A closed other end fails the send without a signal that would end this test.
    EXPECT_FALSE(enviarPorCanal(propio, "otra\n"));
    cerrarCanal(propio);
}

TEST(Canales, SoloUnCanalAbiertoCuentaComoHeredado) {
    int propio = -1;
    int ajeno = -1;
    ASSERT_EQ(abrirParCanales(propio, ajeno), 0);
    EXPECT_TRUE(adoptarCanalHeredado(ajeno));

    CarpetaTemporal carpeta;
    QFile archivo(carpeta.escribir(QStringLiteral("archivo"), "x"));
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    EXPECT_FALSE(adoptarCanalHeredado(archivo.handle()));
    EXPECT_FALSE(adoptarCanalHeredado(-1));
    cerrarCanal(ajeno);
    EXPECT_FALSE(adoptarCanalHeredado(ajeno));
    cerrarCanal(propio);
}

} // namespace
