// A caching proxy (varnish) in front of nginx, as a CDN edge sits in front of the patch server,
// with the cache headers the README gives operators: objects immutable, the manifest no-cache.
// One sequence for both ways of publishing: a player is half way through release 1 when release
// 2 goes out, then two more players install release 2.

#include "base/error.h"
#include "generador_manifiesto.h"
#include "objetos.h"
#include "support/entorno_motor.h"
#include "support/impresion.h"
#include "support/nginx.h"
#include "support/resumen.h"
#include "support/varnish.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <map>

namespace {

enum class Publicacion { objetos, rutas };

using Archivos = std::map<QString, QByteArray>;

const Archivos version1{{QStringLiteral("a.pck"), QByteArray(40'000, 'a')},
                        {QStringLiteral("b.pck"), QByteArray(60'000, 'b')}};
const Archivos version2{{QStringLiteral("a.pck"), QByteArray(40'000, 'A')},
                        {QStringLiteral("b.pck"), QByteArray(60'000, 'B')}};

/// The origin: nginx with the README's cache headers.
ServidorNginx origen() {
    return ServidorNginx(
        {}, QStringLiteral("location /objetos/ { add_header Cache-Control \"public, "
                           "max-age=31536000, immutable\"; }\n"
                           "        location = /manifest_mac.txt { add_header Cache-Control "
                           "\"no-cache\"; }"));
}

/// Publishes a release into the origin's folder as an operator does: the files (as objects, or
/// overwritten under their names), then the manifest last.
void publicar(const QString& raiz, const QString& version, const Archivos& archivos,
              Publicacion publicacion) {
    CarpetaTemporal juego;
    for (const auto& [ruta, bytes] : archivos)
        juego.escribir(ruta, bytes);
    PedidoManifiesto pedido{juego.ruta(), version, {}, {}, {}};
    pedido.objetos = publicacion == Publicacion::objetos;
    const QList<Entrada> entradas = generarEntradas(pedido);
    const QString texto = textoManifiesto(version, entradas);
    if (publicacion == Publicacion::objetos) {
        publicarObjetos(juego.ruta(), raiz, entradas);
    } else {
        for (const auto& [ruta, bytes] : archivos) {
            QFile archivo(raiz + u'/' + ruta);
            ASSERT_TRUE(archivo.open(QIODevice::WriteOnly)) << archivo.errorString().toStdString();
            archivo.write(bytes);
        }
    }
    QFile manifiesto(raiz + QStringLiteral("/manifest_mac.txt"));
    ASSERT_TRUE(manifiesto.open(QIODevice::WriteOnly)) << manifiesto.errorString().toStdString();
    manifiesto.write(texto.toUtf8());
}

/// One player with a data folder of its own, fetching through the cache.
struct Jugador : EntornoMotor {
    explicit Jugador(const QUrl& borde) {
        apuntarA(borde);
        QObject::connect(&motor, &MotorActualizacion::suceso,
                         [this](const QString& texto) { sucesos.append(texto); });
    }

    bool tiene(const Archivos& archivos) {
        for (const auto& [ruta, bytes] : archivos)
            if (instalado(ruta) != bytes)
                return false;
        return true;
    }

    QStringList sucesos;
};

/// What became of the three players of the sequence.
struct Secuencia {
    QString primero;
    QString segundo;
    bool primeroConVersion1 = false;
    bool segundoConVersion2 = false;
    bool terceroConVersion2 = false;
    QString tercero;
    qint64 aciertosDelTercero = 0;
    QList<QByteArray> accesosAlOrigen;
};

/// Release 1 is out; the first player has a.pck when release 2 goes out, before it asks for
/// b.pck. Then a second and a third player update.
Secuencia recorrer(Publicacion publicacion) {
    Secuencia secuencia;
    ServidorNginx nginx = origen();
    EXPECT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    ServidorVarnish borde(nginx.puerto());
    EXPECT_TRUE(borde.enMarcha()) << borde.registro().toStdString();
    publicar(nginx.raiz().ruta(), QStringLiteral("1"), version1, publicacion);
    {
        Jugador primero(borde.url());
        bool publicada = false;
        QObject::connect(&primero.motor, &MotorActualizacion::suceso, [&](const QString& texto) {
            if (!publicada && texto.startsWith(QStringLiteral("b.pck: intento 1/"))) {
                publicada = true;
                publicar(nginx.raiz().ruta(), QStringLiteral("2"), version2, publicacion);
            }
        });
        primero.actualizar();
        EXPECT_TRUE(publicada);
        secuencia.primero = primero.estado.estado + u'|' + primero.estado.detalle;
        secuencia.primeroConVersion1 = primero.tiene(version1);
    }
    {
        Jugador segundo(borde.url());
        segundo.actualizar();
        secuencia.segundo = segundo.estado.estado + u'|' + segundo.estado.detalle;
        secuencia.segundoConVersion2 = segundo.tiene(version2);
    }
    {
        const qint64 antes = borde.contadorHasta(QStringLiteral("MAIN.cache_hit"), 0);
        Jugador tercero(borde.url());
        tercero.actualizar();
        secuencia.tercero = tercero.estado.estado + u'|' + tercero.estado.detalle;
        secuencia.terceroConVersion2 = tercero.tiene(version2);
        secuencia.aciertosDelTercero =
            borde.contadorHasta(QStringLiteral("MAIN.cache_hit"), antes + 2) - antes;
    }
    secuencia.accesosAlOrigen = nginx.accesos();
    return secuencia;
}

QByteArray objeto(const QByteArray& bytes) {
    return '/' + rutaObjeto(sha256(bytes)).toUtf8();
}

TEST(CacheDelante, ConObjetosNadieMezclaVersionesYLaCacheSirveAlTercero) {
    const Secuencia secuencia = recorrer(Publicacion::objetos);

    EXPECT_EQ(secuencia.primero, "¡Listo para jugar!|2 archivos actualizados.");
    EXPECT_TRUE(secuencia.primeroConVersion1)
        << "release 1's objects stay where its manifest says, whatever came out meanwhile";
    EXPECT_EQ(secuencia.segundo, "¡Listo para jugar!|2 archivos actualizados.");
    EXPECT_TRUE(secuencia.segundoConVersion2) << "the manifest was not kept stale";
    EXPECT_EQ(secuencia.tercero, "¡Listo para jugar!|2 archivos actualizados.");
    EXPECT_TRUE(secuencia.terceroConVersion2);
    EXPECT_GE(secuencia.aciertosDelTercero, 2);

    // Each object crossed from the origin once; the manifest every time, with no Range.
    QList<QByteArray> esperados;
    for (const Archivos* version : {&version1, &version2})
        for (const auto& [ruta, bytes] : *version)
            esperados.append("200 - " + objeto(bytes));
    QList<QByteArray> objetosPedidos;
    int manifiestos = 0;
    for (const QByteArray& acceso : secuencia.accesosAlOrigen) {
        if (acceso.endsWith(" /manifest_mac.txt"))
            ++manifiestos;
        else
            objetosPedidos.append(acceso);
    }
    std::sort(esperados.begin(), esperados.end());
    std::sort(objetosPedidos.begin(), objetosPedidos.end());
    EXPECT_EQ(objetosPedidos, esperados);
    EXPECT_EQ(manifiestos, 3);
}

TEST(CacheDelante, ConRutasElPrimeroMezclaVersionesYLaCacheDaBytesViejos) {
    const Secuencia secuencia = recorrer(Publicacion::rutas);

    // The first player's manifest names release 1's b.pck, but its name now holds release 2's.
    EXPECT_EQ(secuencia.primero,
              "No se pudo actualizar|No se pudo descargar b.pck (descarga dañada). Revisa tu "
              "conexión y pulsa Reintentar: seguirá donde iba.");
    // The second reads release 2's manifest, but the cache still holds release 1's a.pck.
    EXPECT_EQ(secuencia.segundo,
              "No se pudo actualizar|No se pudo descargar a.pck (descarga dañada). Revisa tu "
              "conexión y pulsa Reintentar: seguirá donde iba.");
    EXPECT_FALSE(secuencia.terceroConVersion2);
}

} // namespace
