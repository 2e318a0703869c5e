#include "base/error.h"
#include "support/entorno_motor.h"
#include "support/entrada.h"
#include "support/esperar_tarea.h"
#include "support/esperas.h"
#include "support/nginx.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"
#include "support/zsync_prueba.h"
#include "update/delta/plan_delta.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString ruta = QStringLiteral("pack/root.pck");
const QByteArray objetivo = "/pack/root.pck";

/// The published file and the older copy a player has: a few changed regions and bytes
/// inserted near the start.
struct Versiones {
    QByteArray viejo = bytesAleatorios(4 << 20, 1);
    std::vector<Edicion> ediciones = {
        {700, 0, "veinte bytes nuevos!"},
        {1 << 20, 3000, bytesAleatorios(3000, 2)},
        {3 << 20, 10000, bytesAleatorios(10000, 3)},
    };
    QByteArray nuevo = editar(viejo, ediciones);
    /// The bytes that cannot come from the old copy, block-rounded: what a delta must fetch.
    qint64 cambiados = bytesTocados(ediciones, nuevo.size(), 2048);
};

/// Serves the file and its control file, made by zsyncmake.
void publicarConControl(ServidorNginx& servidor, const QByteArray& contenido) {
    servidor.raiz().escribir(ruta, contenido);
    servidor.raiz().escribir(ruta + QStringLiteral(".zsync"),
                             controlDeZsyncmake(servidor.raiz().ruta(ruta)));
}

/// The engine with the older copy installed, fetching from nginx.
struct Entorno : EntornoMotor {
    explicit Entorno(ServidorNginx& servidor, const QByteArray& viejo) : nginx(servidor) {
        apuntarA(nginx.url());
        carpeta.escribir(ruta, viejo);
        QObject::connect(&estado, &EstadoLauncher::cambiado,
                         [this](Cambio) { porcentajes.push_back(estado.porcentaje); });
    }

    QString bajar(const Entrada& entrada) {
        try {
            esperarTarea(motor.descargas().bajar(entrada, carpeta.ruta(ruta)));
            return {};
        } catch (const std::exception& error) {
            return descripcion(error);
        }
    }
    QList<QByteArray> accesosAlArchivo() const {
        QList<QByteArray> lineas;
        for (const QByteArray& acceso : nginx.accesos())
            if (acceso.endsWith(' ' + objetivo))
                lineas.append(acceso);
        return lineas;
    }

    qsizetype accesosAlControl() const {
        const QList<QByteArray> accesos = nginx.accesos();
        return std::count_if(accesos.begin(), accesos.end(), [](const QByteArray& acceso) {
            return acceso.endsWith(' ' + objetivo + ".zsync");
        });
    }

    ServidorNginx& nginx;
    CarpetaTemporal carpeta;
    std::vector<qint64> porcentajes;
};

TEST(Delta, SoloSeBajanLosBloquesQueCambiaron) {
    const Versiones versiones;
    ServidorNginx nginx;
    ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    publicarConControl(nginx, versiones.nuevo);
    Entorno entorno(nginx, versiones.viejo);

    EXPECT_EQ(entorno.bajar(entradaDe(versiones.nuevo)), "");

    EXPECT_EQ(entorno.carpeta.leer(ruta), versiones.nuevo);
    EXPECT_FALSE(QFileInfo::exists(entorno.carpeta.ruta(ruta) + QStringLiteral(".part")));
    EXPECT_FALSE(QFileInfo::exists(entorno.carpeta.ruta(ruta) + QStringLiteral(".part.bloques")));
    const QList<QByteArray> accesos = entorno.accesosAlArchivo();
    ASSERT_EQ(accesos.size(), 1) << "one multipart request: " << accesos.join('\n').toStdString();
    EXPECT_TRUE(accesos[0].startsWith("206 bytes=0-")) << accesos[0].toStdString();
    // The changed blocks, and the multipart framing and headers around them.
    const qint64 enviados = entorno.nginx.bytesEnviados(objetivo);
    EXPECT_GE(enviados, versiones.cambiados);
    EXPECT_LE(enviados, versiones.cambiados + 2048);
    // Bytes reused from the old copy count as done at once.
    ASSERT_FALSE(entorno.porcentajes.empty());
    EXPECT_GE(entorno.porcentajes.front(), 99);
}

TEST(Delta, ConEspejosElControlYLosRangosVienenDelEspejo) {
    const Versiones versiones;
    ServidorNginx espejo;
    ASSERT_TRUE(espejo.enMarcha()) << espejo.registro().toStdString();
    ServidorGuion servidor;
    publicarConControl(espejo, versiones.nuevo);
    Entorno entorno(espejo, versiones.viejo);
    entorno.estado.config.baseUrl = servidor.url().toString();
    entorno.estado.config.espejos = {espejo.url().toString()};

    EXPECT_EQ(entorno.bajar(entradaDe(versiones.nuevo)), "");

    EXPECT_EQ(entorno.carpeta.leer(ruta), versiones.nuevo);
    EXPECT_TRUE(servidor.peticiones().isEmpty());
    EXPECT_EQ(espejo.bytesEnviados(objetivo + ".zsync", 200, ServidorNginx::Bytes::cuerpo),
              espejo.raiz().leer(ruta + QStringLiteral(".zsync")).size());
    EXPECT_LE(espejo.bytesEnviados(objetivo), versiones.cambiados + 2048);
}

TEST(Delta, SinArchivoDeControlUtilTerminaLaDescargaCompleta) {
    const Versiones versiones;
    QByteArray otroDelMismoLargo = versiones.viejo;
    otroDelMismoLargo.resize(versiones.nuevo.size());
    const struct {
        const char* nombre;
        /// The control file beside the file, from zsyncmake; none when empty.
        std::optional<QByteArray> describe;
        QByteArray control;
    } casos[] = {
        {"sin archivo de control", std::nullopt, {}},
        {"basura", std::nullopt, bytesAleatorios(5000, 9)},
        // Past the cap of 48 MiB: refused at the first attempt, not asked for again.
        {"demasiado grande", std::nullopt, QByteArray((48 << 20) + 1, 'z')},
        {"de otro tamaño", versiones.viejo, {}},
        // Right length, blocks of another file: the result fails its SHA-256.
        {"mentiroso", otroDelMismoLargo, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorNginx nginx;
        ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
        nginx.raiz().escribir(ruta, versiones.nuevo);
        QByteArray control = caso.control;
        if (caso.describe) {
            CarpetaTemporal otra;
            control = controlDeZsyncmake(otra.escribir(QStringLiteral("root.pck"), *caso.describe));
        }
        if (!control.isEmpty())
            nginx.raiz().escribir(ruta + QStringLiteral(".zsync"), control);
        Entorno entorno(nginx, versiones.viejo);

        EXPECT_EQ(entorno.bajar(entradaDe(versiones.nuevo)), "");

        EXPECT_EQ(entorno.carpeta.leer(ruta), versiones.nuevo);
        const QList<QByteArray> accesos = entorno.accesosAlArchivo();
        ASSERT_FALSE(accesos.isEmpty());
        EXPECT_EQ(accesos.back(), "200 - " + objetivo) << accesos.join('\n').toStdString();
        EXPECT_TRUE(entorno.reloj.esperas().empty()) << "no attempt failed";
        EXPECT_EQ(entorno.accesosAlControl(), 1);
    }
}

TEST(Delta, ServidoresQueNoDanVariosRangosOAlgunoEnAbsoluto) {
    const Versiones versiones;
    const struct {
        const char* nombre;
        QString directivas;
        /// Whether the changed blocks still come as ranges, one per request.
        bool rangosSueltos;
    } casos[] = {
        {"un rango por petición", QStringLiteral("max_ranges 1;"), true},
        {"sin rangos", QStringLiteral("max_ranges 0;"), false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorNginx nginx({}, caso.directivas);
        ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
        publicarConControl(nginx, versiones.nuevo);
        Entorno entorno(nginx, versiones.viejo);

        EXPECT_EQ(entorno.bajar(entradaDe(versiones.nuevo)), "");

        EXPECT_EQ(entorno.carpeta.leer(ruta), versiones.nuevo);
        const QList<QByteArray> accesos = entorno.accesosAlArchivo();
        ASSERT_GE(accesos.size(), 2) << accesos.join('\n').toStdString();
        EXPECT_TRUE(entorno.reloj.esperas().empty()) << "no attempt failed";
        if (caso.rangosSueltos) {
            // The multipart request comes back whole and is dropped; then one range each.
            EXPECT_TRUE(accesos[0].contains(',')) << accesos[0].toStdString();
            for (qsizetype i = 1; i < accesos.size(); ++i) {
                EXPECT_TRUE(accesos[i].startsWith("206 ")) << accesos[i].toStdString();
                EXPECT_FALSE(accesos[i].contains(',')) << accesos[i].toStdString();
            }
            EXPECT_LE(entorno.nginx.bytesEnviados(objetivo, 206), versiones.cambiados + 2048);
        } else {
            EXPECT_EQ(accesos.back(), "200 - " + objetivo) << accesos.join('\n').toStdString();
        }
    }
}

TEST(Delta, LaReparacionSoloBajaElBloqueDanado) {
    const QByteArray bueno = bytesAleatorios(3 << 20, 5);
    ServidorNginx nginx;
    ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    publicarConControl(nginx, bueno);
    nginx.raiz().escribir(QStringLiteral("manifest_mac.txt"),
                          "#version\t3\n" + sha256(bueno).toUtf8() + '\t' +
                              QByteArray::number(bueno.size()) + "\t\t" + ruta.toUtf8() + '\n');
    EntornoMotor entorno;
    entorno.apuntarA(nginx.url());
    // A hundred bytes spoilt inside one block, as a failing disk or a crash leaves them.
    QByteArray danado = bueno;
    danado.replace(1'500'000, 100, QByteArray(100, '\0'));
    entorno.instalar(ruta, danado);

    entorno.actualizar(Reparar::si);

    EXPECT_EQ(entorno.estado.estado, QStringLiteral("¡Listo para jugar!"))
        << entorno.estado.detalle.toStdString();
    EXPECT_EQ(entorno.instalado(ruta), bueno);
    EXPECT_GT(nginx.bytesEnviados(objetivo, 206), 2048);
    EXPECT_LE(nginx.bytesEnviados(objetivo, 206), 2 * 2048) << "one block and its headers";
    EXPECT_EQ(nginx.bytesEnviados(objetivo, 200), 0);
}

TEST(Delta, ElLimiteDeVelocidadTambienFrenaLosRangos) {
    const Versiones versiones;
    ServidorNginx nginx;
    ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    publicarConControl(nginx, versiones.nuevo);
    Entorno entorno(nginx, versiones.viejo);
    const qint64 limite = 8 << 10;
    entorno.estado.config.limite = limite;

    EXPECT_EQ(entorno.bajar(entradaDe(versiones.nuevo)), "");

    EXPECT_EQ(entorno.carpeta.leer(ruta), versiones.nuevo);
    EXPECT_EQ(entorno.nginx.bytesEnviados(objetivo, 200), 0) << "still a delta";
    // The bytes came at the cap's pace, by the time source: the bucket starts empty.
    Milisegundos esperado{0};
    for (const Milisegundos espera : entorno.reloj.esperas())
        esperado += espera;
    EXPECT_GE(esperado.count(), versiones.cambiados * 1000 / limite * 9 / 10);
}

TEST(Delta, UnRegistroSinSuParteNoSeCree) {
    // A launcher killed in mid-delta left its record; then the part file went (a clean-up
    // tool, the player). The ranges it names are not there: the delta starts afresh.
    const Versiones versiones;
    ServidorNginx nginx;
    ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    publicarConControl(nginx, versiones.nuevo);
    Entorno entorno(nginx, versiones.viejo);
    entorno.carpeta.escribir(ruta + QStringLiteral(".part.bloques"),
                             "velmora-bloques 1\n" + sha256(versiones.nuevo).toUtf8() + ' ' +
                                 QByteArray::number(versiones.nuevo.size()) + "\n0 4096\n");

    EXPECT_EQ(entorno.bajar(entradaDe(versiones.nuevo)), "");

    EXPECT_EQ(entorno.carpeta.leer(ruta), versiones.nuevo);
    EXPECT_EQ(entorno.nginx.bytesEnviados(objetivo, 200), 0) << "no whole download";
    EXPECT_LE(entorno.nginx.bytesEnviados(objetivo), versiones.cambiados + 2048);
}

TEST(Delta, SalirConRangosEnCaminoNoDejaElEnsambladoEsperando) {
    // The player quits while the changed blocks arrive slowly: the event loop that would bring
    // them has ended, and the process waits for the pool's threads before it ends.
    const Versiones versiones;
    ServidorNginx nginx({{QStringLiteral("/pack/root.pck"), 1024, 0},
                         {QStringLiteral("/pack/root.pck.zsync"), 0, 0}});
    ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    publicarConControl(nginx, versiones.nuevo);
    Entorno entorno(nginx, versiones.viejo);
    QCoro::Task<> bajada =
        entorno.motor.descargas().bajar(entradaDe(versiones.nuevo), entorno.carpeta.ruta(ruta));
    // The blocks found are reported just before the assembly and the range request start.
    ASSERT_TRUE(esperarHasta([&] {
        return QFileInfo::exists(entorno.carpeta.ruta(ruta) + QStringLiteral(".part.bloques")) &&
               !entorno.porcentajes.empty() && entorno.porcentajes.back() > 0;
    }));

    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();

    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10'000)) << "the assembly waits on";
    // Without its server the download then fails, after its attempts.
    nginx.parar();
    EXPECT_THROW(esperarTarea(std::move(bajada)), ErrorLauncher);
}

TEST(Delta, UnaParteRepetidaNoCambiaLoYaRecibido) {
    // A server (or a cache on the way) that sends a part again, with other bytes, after the
    // assembly beside the fetch may have hashed the first copy: what was hashed must be what is
    // placed.
    const QByteArray viejo = bytesAleatorios(4 << 20, 1);
    QByteArray nuevo = viejo;
    const RangoBytes cambios[] = {{1 << 20, (1 << 20) + 2048}, {3 << 20, (3 << 20) + 4096}};
    for (const RangoBytes& cambio : cambios)
        nuevo.replace(cambio.inicio, cambio.largo(), bytesAleatorios(cambio.largo(), 2));
    CarpetaTemporal publicado;
    const QByteArray control =
        controlDeZsyncmake(publicado.escribir(QStringLiteral("root.pck"), nuevo));
    const auto parte = [&](RangoBytes rango, const QByteArray& bytes) {
        return "\r\n--frontera\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes " +
               QByteArray::number(rango.inicio) + '-' + QByteArray::number(rango.fin - 1) + '/' +
               QByteArray::number(nuevo.size()) + "\r\n\r\n" + bytes;
    };
    const QByteArray cuerpo = parte(cambios[0], nuevo.mid(cambios[0].inicio, cambios[0].largo())) +
                              parte(cambios[1], nuevo.mid(cambios[1].inicio, cambios[1].largo())) +
                              parte(cambios[0], QByteArray(cambios[0].largo(), 'x')) +
                              "\r\n--frontera--\r\n";
    ServidorGuion servidor;
    servidor.responderA(objetivo + ".zsync", Guion::completo(200, control));
    servidor.responderA(
        objetivo, Guion::completo(206, cuerpo,
                                  {{"Content-Type", "multipart/byteranges; boundary=frontera"}}));
    EntornoMotor entorno;
    entorno.apuntarA(servidor.url());
    const QString destino = entorno.instalar(ruta, viejo);

    EXPECT_NO_THROW(esperarTarea(entorno.motor.descargas().bajar(entradaDe(nuevo), destino)));

    EXPECT_TRUE(entorno.instalado(ruta) == nuevo);
    ASSERT_EQ(servidor.peticiones().size(), 2) << "no whole download";
    EXPECT_EQ(servidor.peticiones()[1].cabecera("Range"), "bytes=1048576-1050623,3145728-3149823");
}

} // namespace
