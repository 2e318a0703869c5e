// One launcher per data folder: the lock that keeps a second one out, and the window's channel
// through which a second window start brings the first to the front.

#include "app/bloqueo_datos.h"
#include "app/canal_ventana.h"
#include "support/carpeta_temporal.h"
#include "support/servidor_guion.h"

#include <QFile>
#include <QFileDevice>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

TEST(BloqueoDatos, UnaCarpetaSeSostieneUnaVezHastaQueSeSuelta) {
    CarpetaTemporal base;
    const QString carpeta = base.ruta(QStringLiteral("datos/VELMORA"));
    BloqueoDatos primero(carpeta);
    EXPECT_FALSE(primero.ocupado());
    EXPECT_TRUE(base.existe(QStringLiteral("datos/VELMORA/launcher.lock")));
    {
        // The lock belongs to the open file, so a second one in this process is kept out too.
        const BloqueoDatos segundo(carpeta);
        EXPECT_TRUE(segundo.ocupado());
    }
    const BloqueoDatos otraCarpeta(base.ruta(QStringLiteral("otra")));
    EXPECT_FALSE(otraCarpeta.ocupado());

    primero.soltar();
    const BloqueoDatos tercero(carpeta);
    EXPECT_FALSE(tercero.ocupado());
}

// What a launcher that crashed or was killed leaves behind: the file, with nobody holding it.
TEST(BloqueoDatos, UnArchivoDeBloqueoSinDuenoSeToma) {
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    {
        CarpetaTemporal base;
        base.escribir(QStringLiteral("launcher.lock"), "999999\n");
        const BloqueoDatos bloqueo(base.ruta());
        EXPECT_FALSE(bloqueo.ocupado());
        EXPECT_EQ(base.leer(QStringLiteral("launcher.lock")), pid);
    }
    // A window writes its id later, and only into a file it holds.
    CarpetaTemporal base;
    base.escribir(QStringLiteral("launcher.lock"), "999999\n");
    BloqueoDatos bloqueo(base.ruta(), BloqueoDatos::Anotacion::aparte);
    BloqueoDatos otro(base.ruta(), BloqueoDatos::Anotacion::aparte);
    ASSERT_FALSE(bloqueo.ocupado());
    ASSERT_TRUE(otro.ocupado());
    EXPECT_EQ(base.leer(QStringLiteral("launcher.lock")), "999999\n");
    otro.anotarDueno();
    EXPECT_EQ(base.leer(QStringLiteral("launcher.lock")), "999999\n");
    bloqueo.anotarDueno();
    EXPECT_EQ(base.leer(QStringLiteral("launcher.lock")), pid);
}

TEST(BloqueoDatos, UnaCarpetaSinPermisoDeEscrituraNoCuentaComoOcupada) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes in a read-only folder";
    CarpetaTemporal base;
    QFile(base.ruta()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const BloqueoDatos bloqueo(base.ruta(QStringLiteral("VELMORA")));
    EXPECT_FALSE(bloqueo.ocupado());
    QFile(base.ruta())
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

/// Runs pedirMostrar on a thread of its own (it blocks) while this thread's event loop lets
/// the listening side answer.
bool pedirDesdeOtroHilo(const CanalVentana& canal, Milisegundos espera) {
    std::atomic<bool> hecho = false;
    bool respuesta = false;
    std::thread hilo([&] {
        respuesta = canal.pedirMostrar(espera);
        hecho = true;
    });
    esperarHasta([&] { return hecho.load(); }, 10s);
    hilo.join();
    return respuesta;
}

class Canal : public testing::Test {
protected:
    // A private runtime folder, so that the channel's file is this test's alone.
    void SetUp() override {
        anterior_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", ejecucion.ruta().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", anterior_); }

    CarpetaTemporal ejecucion;
    CarpetaTemporal datos;

private:
    QByteArray anterior_;
};

TEST_F(Canal, LaSegundaVentanaPideALaPrimeraQueSeMuestre) {
    CanalVentana primera(datos.ruta());
    int pedidos = 0;
    QObject::connect(&primera, &CanalVentana::mostrarPedido, [&] { ++pedidos; });
    ASSERT_TRUE(primera.escuchar());
    EXPECT_TRUE(primera.nombre().startsWith(ejecucion.ruta())) << primera.nombre().toStdString();

    const CanalVentana segunda(datos.ruta());
    EXPECT_TRUE(pedirDesdeOtroHilo(segunda, 5s));
    EXPECT_EQ(pedidos, 1);

    // Another data folder is another channel: nobody answers there.
    CarpetaTemporal otra;
    EXPECT_FALSE(pedirDesdeOtroHilo(CanalVentana(otra.ruta()), 1s));
    EXPECT_EQ(pedidos, 1);
}

TEST_F(Canal, SinVentanaQueEscucheNadieResponde) {
    const CanalVentana canal(datos.ruta());
    EXPECT_FALSE(pedirDesdeOtroHilo(canal, 1s));
}

// The first window takes the folder a moment before it listens: a second start in that moment
// must not take it for a headless run.
TEST_F(Canal, UnaVentanaQueAunNoEscuchaRespondeDentroDelPlazo) {
    CanalVentana primera(datos.ruta());
    std::atomic<bool> hecho = false;
    bool respuesta = false;
    std::thread hilo([&] {
        respuesta = CanalVentana(datos.ruta()).pedirMostrar(5s);
        hecho = true;
    });
    QThread::msleep(300);
    ASSERT_TRUE(primera.escuchar());
    esperarHasta([&] { return hecho.load(); }, 10s);
    hilo.join();
    EXPECT_TRUE(respuesta);
}

// A window that was killed leaves its channel's file behind; the next one holds the lock and
// takes the name over.
TEST_F(Canal, ElCanalQueDejoUnaVentanaMuertaSeReemplaza) {
    CanalVentana canal(datos.ruta());
    QFile resto(canal.nombre());
    ASSERT_TRUE(resto.open(QIODevice::WriteOnly));
    resto.close();
    ASSERT_TRUE(canal.escuchar());
    EXPECT_TRUE(pedirDesdeOtroHilo(CanalVentana(datos.ruta()), 5s));
}

} // namespace
