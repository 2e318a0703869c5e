// The bandwidth cap of file downloads: reads are paced by the time source, so with the test
// clock the pauses add up to size / rate, and against nginx the real time does.

#include "base/error.h"
#include "red/http.h"
#include "support/carpeta_temporal.h"
#include "support/entrada.h"
#include "support/esperar_tarea.h"
#include "support/impresion.h"
#include "support/nginx.h"
#include "support/reloj_prueba.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"
#include "update/descarga/fase_descarga.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <numeric>

using namespace std::chrono_literals;

namespace {

/// The engine with a destination folder and a capped configuration.
template <typename R> struct Entorno {
    Entorno(const QUrl& base, qint64 limite) {
        estado.config.baseUrl = base.toString();
        estado.config.limite = limite;
    }
    QString bajar(const Entrada& entrada) {
        try {
            esperarTarea(fase.bajar(entrada, carpeta.ruta(entrada.ruta)));
            return {};
        } catch (const std::exception& error) {
            return descripcion(error);
        }
    }

    // The phase marks the data folder as holding part files: a temporary one, not the root.
    SoporteTemporal soporte;
    CarpetaTemporal carpeta;
    EstadoLauncher estado{Config{}};
    R reloj;
    ServicioHttp http;
    ComprobacionIntegridad integridad{estado, [](const Entrada&) { return QString(); }};
    FaseDescarga fase{estado, reloj, http, integridad,
                      [this](const QString& ruta) { return carpeta.ruta(ruta); }};
};

TEST(Limite, LasPausasSumanElTamanoEntreElRitmo) {
    const struct {
        const char* nombre;
        qint64 tamano;
        qint64 limite;
    } casos[] = {
        // The whole body fits in the reply's buffer: its end must still wait for the pace.
        {"cabeEnElBufer", 640 * 1024, 160 * 1024},
        {"masQueElBufer", 3 * 1024 * 1024, 1024 * 1024},
        {"ritmoQueNoDivideMil", 100'000, 33'333},
        // Under 1 KiB per 30 s, the pace of a stalled server: the bytes wait here, so it is
        // not a stall.
        {"masLentoQueUnaParada", 2'000, 20},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const QByteArray cuerpo = aleatorio(caso.tamano, 11);
        ServidorGuion servidor;
        servidor.responder(Guion::completo(200, cuerpo));
        Entorno<RelojPrueba> entorno(servidor.url(), caso.limite);

        EXPECT_EQ(entorno.bajar(entradaDe(cuerpo)), "");

        EXPECT_EQ(entorno.carpeta.leer(QStringLiteral("pack/root.pck")), cuerpo);
        const auto& esperas = entorno.reloj.esperas();
        const double segundos =
            double(std::accumulate(esperas.begin(), esperas.end(), 0ms).count()) / 1000.0;
        const double esperado = double(caso.tamano) / double(caso.limite);
        EXPECT_NEAR(segundos, esperado, esperado * 0.03);
        // Paced in twentieths of a second, not byte by byte.
        EXPECT_LE(double(esperas.size()), esperado * 25);
    }
}

TEST(Limite, SinLimiteNoHayPausas) {
    const QByteArray cuerpo = aleatorio(2 * 1024 * 1024, 11);
    ServidorGuion servidor;
    servidor.responder(Guion::completo(200, cuerpo));
    Entorno<RelojPrueba> entorno(servidor.url(), 0);

    EXPECT_EQ(entorno.bajar(entradaDe(cuerpo)), "");
    EXPECT_TRUE(entorno.reloj.esperas().empty());
}

// The first answer ends (complete as HTTP, short of the file) while most of its bytes still wait
// in the reply's buffer for the pace: they are read into the part file all the same, and the
// next attempt resumes after them. (A cut connection would do as well, but Qt may quietly repeat
// the request after one.)
TEST(Limite, UnFinCortoConservaLoQueAunEsperabaElRitmo) {
    const QByteArray cuerpo = aleatorio(400 * 1024, 11);
    ServidorGuion servidor;
    servidor.responder(Guion::completo(200, cuerpo.first(100'000)));
    servidor.responder(Guion::completo(206, cuerpo.sliced(100'000)));
    Entorno<RelojPrueba> entorno(servidor.url(), 50 * 1024);

    EXPECT_EQ(entorno.bajar(entradaDe(cuerpo)), "");

    EXPECT_EQ(entorno.carpeta.leer(QStringLiteral("pack/root.pck")), cuerpo);
    ASSERT_EQ(servidor.peticiones().size(), 2);
    EXPECT_EQ(servidor.peticiones()[1].cabecera("range"), "bytes=100000-");
}

// Real time against a real server; the size keeps the transfer to two seconds. A busy machine can
// only make it slower than the cap allows, never faster: a transfer that is too fast fails at
// once, one that is too slow gets two more tries before it counts.
TEST(LimiteConNginx, DuraLoQueDiceElRitmo) {
    const QByteArray cuerpo = aleatorio(8 * 1024 * 1024, 11);
    ServidorNginx nginx;
    ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    nginx.raiz().escribir(QStringLiteral("pack/root.pck"), cuerpo);

    std::vector<double> tiempos;
    for (int intento = 0; intento < 3; ++intento) {
        Entorno<RelojReal> entorno(nginx.url(), 4 * 1024 * 1024);
        QElapsedTimer cronometro;
        cronometro.start();
        ASSERT_EQ(entorno.bajar(entradaDe(cuerpo)), "");
        tiempos.push_back(double(cronometro.elapsed()) / 1000.0);
        ASSERT_EQ(entorno.carpeta.leer(QStringLiteral("pack/root.pck")), cuerpo);
        ASSERT_GE(tiempos.back(), 1.8);
        if (tiempos.back() <= 2.2)
            break;
    }
    EXPECT_LE(tiempos.back(), 2.2) << "seconds of each try: " << testing::PrintToString(tiempos);
}

} // namespace
