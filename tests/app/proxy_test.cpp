// Every request of the launcher through a real HTTP proxy (tinyproxy) in front of nginx: the
// manifest, its signature, whole files, a delta's control file and ranges, and the status
// document; the proxy from launcher.cfg or from the system's settings; and a proxy that refuses
// or wants credentials, whose failure names the proxy.

#include "status/estado_servidor.h"
#include "support/entorno_motor.h"
#include "support/esperar_tarea.h"
#include "support/minisign.h"
#include "support/nginx.h"
#include "support/puerto_cerrado.h"
#include "support/resumen.h"
#include "support/tinyproxy.h"
#include "support/zsync_prueba.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray lineaDe(const QString& ruta, const QByteArray& contenido) {
    return sha256(contenido).toUtf8() + '\t' + QByteArray::number(contenido.size()) + "\t\t" +
           ruta.toUtf8() + '\n';
}

/// Restores one environment variable at the end of the test.
class Variable {
public:
    Variable(const char* nombre, const QByteArray& valor)
        : nombre_(nombre), habia_(qEnvironmentVariableIsSet(nombre)), antes_(qgetenv(nombre)) {
        if (valor.isNull())
            qunsetenv(nombre);
        else
            qputenv(nombre, valor);
    }
    ~Variable() {
        if (habia_)
            qputenv(nombre_, antes_);
        else
            qunsetenv(nombre_);
    }

private:
    const char* nombre_;
    bool habia_;
    QByteArray antes_;
};

// The name the patch server has only through the proxy: ".invalid" never resolves.
const QString soloPorElProxy = QStringLiteral("parches.velmora.invalid");

class PorProxy : public testing::Test, public EntornoMotor {
protected:
    void SetUp() override {
        ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
        const QByteArray manifiesto = "#version\t3.0\n" + lineaDe(QStringLiteral("a.bin"), a) +
                                      lineaDe(QStringLiteral("pack/root.pck"), nuevo);
        nginx.raiz().escribir(QStringLiteral("manifest_mac.txt"), manifiesto);
        nginx.raiz().escribir(QStringLiteral("manifest_mac.txt.minisig"),
                              claves.firmar(manifiesto));
        nginx.raiz().escribir(QStringLiteral("a.bin"), a);
        nginx.raiz().escribir(QStringLiteral("pack/root.pck"), nuevo);
        nginx.raiz().escribir(
            QStringLiteral("pack/root.pck.zsync"),
            controlDeZsyncmake(nginx.raiz().ruta(QStringLiteral("pack/root.pck"))));
        nginx.raiz().escribir(QStringLiteral("api/launcher"), R"({"online": true, "players": 7})");
        instalar(QStringLiteral("pack/root.pck"), viejo);
        reloj.ponerFecha(
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
        estado.config.claves = {claves.publica()};
    }

    void usar(const QString& base, const QString& proxy) {
        estado.config.baseUrl = base;
        estado.config.siteUrl = base;
        estado.config.proxy = proxy;
        http.usarProxy(proxy);
    }
    QString directo() const { return nginx.url().toString(); }
    static QString proxyEn(quint16 puerto, const QString& credenciales = {}) {
        return QStringLiteral("http://") + credenciales + QStringLiteral("127.0.0.1:") +
               QString::number(puerto);
    }

    /// The update run and the status document.
    void correr() {
        actualizar();
        esperarTarea(cargarNoticias(estado, http));
    }

    ServidorNginx nginx;
    ParClaves claves;

    const QByteArray a = "contenido de a";
    const QByteArray viejo = bytesAleatorios(2 << 20, 7);
    const QByteArray nuevo = editar(viejo, {{1 << 20, 5000, bytesAleatorios(5000, 8)}});
};

TEST_F(PorProxy, CadaPeticionPasaPorElProxy) {
    const Variable sinExcepciones("no_proxy", QByteArray());
    enum class Origen { ajuste, entorno };
    const struct {
        const char* nombre;
        Origen origen;
        bool conCredenciales;
        bool soloPorProxy;
    } casos[] = {
        {"from launcher.cfg", Origen::ajuste, false, false},
        {"from launcher.cfg, with credentials", Origen::ajuste, true, false},
        // The system's settings never send loopback addresses through a proxy (Qt's rule): the
        // patch server is one that only the proxy reaches.
        {"from http_proxy", Origen::entorno, false, true},
        {"from http_proxy, with credentials", Origen::entorno, true, true},
        {"a patch server that only the proxy reaches", Origen::ajuste, false, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorTinyproxy::Opciones opciones;
        if (caso.conCredenciales) {
            opciones.usuario = QStringLiteral("ana");
            opciones.contrasena = QStringLiteral("s3creta");
        }
        if (caso.soloPorProxy) {
            opciones.dominio = QStringLiteral(".velmora.invalid");
            opciones.destino = nginx.puerto();
        }
        ServidorTinyproxy proxy(opciones);
        ASSERT_TRUE(proxy.enMarcha()) << proxy.registro().toStdString();
        const QString base =
            caso.soloPorProxy ? QStringLiteral("http://%1/").arg(soloPorElProxy) : directo();
        const QString url =
            proxyEn(proxy.puerto(), caso.conCredenciales ? QStringLiteral("ana:s3creta@") : "");
        const Variable entorno("http_proxy",
                               caso.origen == Origen::entorno ? url.toUtf8() : QByteArray());
        usar(base, caso.origen == Origen::ajuste ? url : QString());
        instalar(QStringLiteral("pack/root.pck"), viejo);
        QFile::remove(soporte.ruta(QStringLiteral("a.bin")));
        estado.servidorConocido = false;
        const qsizetype atendidasAntes = nginx.accesos().size();

        correr();

        EXPECT_EQ(estado.estado, QStringLiteral("¡Listo para jugar!"))
            << estado.detalle.toStdString();
        EXPECT_EQ(instalado(QStringLiteral("pack/root.pck")), nuevo);
        EXPECT_TRUE(estado.servidorConocido);
        EXPECT_EQ(estado.jugadores, 7);
        const QList<QByteArray> pedidas = proxy.peticiones();
        const QByteArray origen = base.toUtf8();
        for (const char* ruta : {"manifest_mac.txt", "manifest_mac.txt.minisig", "a.bin",
                                 "pack/root.pck.zsync", "pack/root.pck", "api/launcher"}) {
            EXPECT_TRUE(pedidas.contains("GET " + origen + ruta + " HTTP/1.1"))
                << ruta << '\n'
                << pedidas.join('\n').toStdString();
        }
        // Nothing reached nginx but through the proxy: it forwarded at least as many requests
        // as nginx answered (more where it first asked for credentials).
        EXPECT_GE(pedidas.size(), nginx.accesos().size() - atendidasAntes);
    }
}

TEST_F(PorProxy, NoProxyDejaIrDirecto) {
    ServidorTinyproxy proxy({{}, {}, QStringLiteral(".velmora.invalid"), nginx.puerto()});
    ASSERT_TRUE(proxy.enMarcha()) << proxy.registro().toStdString();
    const Variable entorno("http_proxy", proxyEn(proxy.puerto()).toUtf8());
    const Variable excepciones("no_proxy", ".velmora.invalid");
    usar(QStringLiteral("http://%1/").arg(soloPorElProxy), QString());

    esperarTarea(motor.actualizar(Reparar::no));

    // Direct, the name does not resolve.
    EXPECT_EQ(estado.estado, QStringLiteral("No se pudo actualizar"));
    EXPECT_TRUE(estado.detalle.contains(soloPorElProxy)) << estado.detalle.toStdString();
    EXPECT_TRUE(proxy.peticiones().isEmpty()) << proxy.peticiones().join('\n').toStdString();
}

TEST_F(PorProxy, UnProxyQueRechazaOPideCredencialesSeNombraEnElFallo) {
    const Variable sinExcepciones("no_proxy", QByteArray());
    const Variable sinEntorno("http_proxy", QByteArray());
    PuertoCerrado cerrado;
    ServidorTinyproxy conClave({QStringLiteral("ana"), QStringLiteral("s3creta")});
    ASSERT_TRUE(conClave.enMarcha()) << conClave.registro().toStdString();
    const QString nombreCerrado = proxyEn(cerrado.url().port());
    const QString nombreConClave = proxyEn(conClave.puerto());
    const struct {
        const char* nombre;
        QString proxy;
        bool porEntorno;
        QString comienzo;
    } casos[] = {
        {"refused", proxyEn(cerrado.url().port(), QStringLiteral("ana:s3creta@")), false,
         QStringLiteral("No se pudo usar el proxy %1: ").arg(nombreCerrado)},
        {"refused, from http_proxy", nombreCerrado, true,
         QStringLiteral("No se pudo usar el proxy %1: ").arg(nombreCerrado)},
        {"no credentials", nombreConClave, false,
         QStringLiteral("El proxy %1 pide un usuario y una contraseña válidos.")
             .arg(nombreConClave)},
        {"a proxy whose name does not resolve", QStringLiteral("http://proxy.velmora.invalid:3128"),
         false, QStringLiteral("No se pudo usar el proxy http://proxy.velmora.invalid:3128: ")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const Variable entorno("http_proxy", caso.porEntorno ? caso.proxy.toUtf8() : QByteArray());
        usar(QStringLiteral("http://%1/").arg(soloPorElProxy),
             caso.porEntorno ? QString() : caso.proxy);

        esperarTarea(motor.actualizar(Reparar::no));

        EXPECT_EQ(estado.estado, QStringLiteral("No se pudo actualizar"));
        EXPECT_TRUE(estado.detalle.startsWith(caso.comienzo)) << estado.detalle.toStdString();
        EXPECT_FALSE(estado.detalle.contains(soloPorElProxy)) << estado.detalle.toStdString();
        EXPECT_FALSE(estado.detalle.contains(u'@')) << estado.detalle.toStdString();
    }
}

} // namespace
