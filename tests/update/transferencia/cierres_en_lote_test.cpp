#include "base/hex.h"
#include "support/carpeta_temporal.h"
#include "support/esperas.h"
#include "support/piscina_ocupada.h"
#include "support/resumen.h"
#include "update/transferencia/cierres_en_lote.h"
#include "update/transferencia/escritura_parte.h"

#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <memory>

namespace {

/// A writer whose whole file, one block (by default larger than those closed in place), has
/// arrived, and what it was told of its close.
struct Escritor {
    Escritor(QString ruta, quint32 semilla, std::shared_ptr<CierresEnLote> cierres,
             qint64 tamano = EscrituraParte::cierreEnElSitio + 1000)
        : parte(std::move(ruta)), bytes(aleatorio(tamano + semilla, semilla)) {
        ArchivoParte archivo;
        EXPECT_EQ(archivo.abrir(parte, ArchivoParte::Apertura::nueva), 0);
        escritura = std::make_unique<EscrituraParte>(std::move(archivo),
                                                     Resumen(Resumen::Algoritmo::sha256),
                                                     bytes.size(), std::move(cierres));
        QObject::connect(escritura.get(), &EscrituraParte::cerrada, [this] { ++cerradas; });
        const std::span<char> espacio = escritura->espacio();
        std::memcpy(espacio.data(), bytes.constData(), std::size_t(bytes.size()));
        escritura->agregar(bytes.size());
    }

    QByteArray enDisco() const {
        QFile archivo(parte);
        return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
    }

    const QString parte;
    const QByteArray bytes;
    std::unique_ptr<EscrituraParte> escritura;
    int cerradas = 0;
};

std::list<Escritor> escritores(const CarpetaTemporal& carpeta, int cuantos,
                               const std::shared_ptr<CierresEnLote>& cierres) {
    std::list<Escritor> lista;
    for (int i = 0; i < cuantos; ++i)
        lista.emplace_back(carpeta.ruta(QStringLiteral("f%1.part").arg(i)), quint32(i), cierres);
    return lista;
}

// Fewer closes than start the job at once go on the event loop's next turn; more go in more
// than one job.
TEST(CierresEnLote, CadaCierreDejaSuArchivoYSuResumenYSeAvisaUnaVez) {
    for (const int cuantos : {1, 3, 7}) {
        SCOPED_TRACE(cuantos);
        CarpetaTemporal carpeta;
        auto cierres = std::make_shared<CierresEnLote>(3);
        std::list<Escritor> lista = escritores(carpeta, cuantos, cierres);

        for (Escritor& escritor : lista)
            EXPECT_FALSE(escritor.escritura->cerrar()) << "told once the job has closed it";
        ASSERT_TRUE(esperarHasta([&] {
            return std::ranges::all_of(lista, [](const Escritor& e) { return e.cerradas > 0; });
        }));
        procesarPendientes();

        for (const Escritor& escritor : lista) {
            EXPECT_EQ(escritor.cerradas, 1);
            EXPECT_EQ(escritor.escritura->numero(), 0);
            EXPECT_TRUE(escritor.enDisco() == escritor.bytes);
            EXPECT_EQ(hex(escritor.escritura->resumen()), sha256(escritor.bytes));
        }
    }
}

// A file that arrives in one read or two is closed on return, without the batch's thread (held
// here); one byte more waits for it.
TEST(CierresEnLote, UnArchivoPequenoSeCierraEnElSitio) {
    for (const qint64 tamano :
         {qint64(1), EscrituraParte::cierreEnElSitio, EscrituraParte::cierreEnElSitio + 1}) {
        SCOPED_TRACE(tamano);
        CarpetaTemporal carpeta;
        auto cierres = std::make_shared<CierresEnLote>(1);
        Escritor escritor(carpeta.ruta(QStringLiteral("f.part")), 0, cierres, tamano);
        PiscinaOcupada piscina(cierres->piscina());

        const bool enElSitio = tamano <= EscrituraParte::cierreEnElSitio;
        EXPECT_EQ(escritor.escritura->cerrar(), enElSitio);
        if (!enElSitio) {
            piscina.soltar();
            ASSERT_TRUE(esperarHasta([&] { return escritor.cerradas > 0; }));
        }
        EXPECT_TRUE(escritor.enDisco() == escritor.bytes);
        EXPECT_EQ(hex(escritor.escritura->resumen()), sha256(escritor.bytes));
    }
}

// A slow transfer's first bytes went to the writer's jobs, whose end asks the event loop to send
// on whatever comes meanwhile; the rest of the file then comes and goes to the batch. Once the
// batch has closed it, that request finds nothing more to write.
TEST(CierresEnLote, LoQueLlegoAntesDelCierreNoSeEscribeDosVeces) {
    CarpetaTemporal carpeta;
    auto cierres = std::make_shared<CierresEnLote>(1);
    const QString parte = carpeta.ruta(QStringLiteral("f.part"));
    const QByteArray bytes = aleatorio(EscrituraParte::cierreEnElSitio + 1000, 7);
    ArchivoParte archivo;
    ASSERT_EQ(archivo.abrir(parte, ArchivoParte::Apertura::nueva), 0);
    EscrituraParte escritura(std::move(archivo), Resumen(Resumen::Algoritmo::sha256), bytes.size(),
                             cierres);
    int cerradas = 0;
    QObject::connect(&escritura, &EscrituraParte::cerrada, [&] { ++cerradas; });
    const auto llegan = [&](qsizetype desde, qsizetype cuantos) {
        std::memcpy(escritura.espacio().data(), bytes.constData() + desde, std::size_t(cuantos));
        escritura.agregar(cuantos);
    };

    const qsizetype mitad = bytes.size() / 2;
    llegan(0, mitad);
    escritura.despachar();
    QThreadPool::globalInstance()->waitForDone();
    llegan(mitad, bytes.size() - mitad);
    EXPECT_FALSE(escritura.cerrar());
    cierres->piscina().waitForDone();
    procesarPendientes();
    QThreadPool::globalInstance()->waitForDone();
    procesarPendientes();

    EXPECT_EQ(cerradas, 1);
    EXPECT_EQ(escritura.numero(), 0);
    QFile enDisco(parte);
    ASSERT_TRUE(enDisco.open(QIODevice::ReadOnly));
    EXPECT_TRUE(enDisco.readAll() == bytes);
    EXPECT_EQ(hex(escritura.resumen()), sha256(bytes));
}

// A cancelled transfer destroys its writer whenever it likes: before the job reaches its close
// (nothing is written), or after the close and before the notice (which never comes).
TEST(CierresEnLote, UnEscritorQueSeVaNoEsperaNiRecibeSuCierre) {
    CarpetaTemporal carpeta;
    auto cierres = std::make_shared<CierresEnLote>(2);
    std::list<Escritor> lista = escritores(carpeta, 4, cierres);
    std::vector<Escritor*> en(lista.size());
    std::ranges::transform(lista, en.begin(), [](Escritor& e) { return &e; });
    {
        PiscinaOcupada piscina(cierres->piscina());
        for (Escritor& escritor : lista)
            escritor.escritura->cerrar();
        en[0]->escritura.reset();
        en[1]->escritura.reset();
        piscina.soltar();
        cierres->piscina().waitForDone();
    }
    en[3]->escritura.reset();
    procesarPendientes();

    EXPECT_EQ(en[0]->enDisco(), QByteArray());
    EXPECT_EQ(en[1]->enDisco(), QByteArray());
    EXPECT_EQ(en[2]->cerradas, 1);
    EXPECT_TRUE(en[2]->enDisco() == en[2]->bytes);
    EXPECT_EQ(en[3]->cerradas, 0);
    EXPECT_TRUE(en[3]->enDisco() == en[3]->bytes) << "closed before it went";
}

// Placements and hashes may hold every thread of Qt's shared pool for long: the closes go on.
TEST(CierresEnLote, NoEsperaALaPiscinaCompartida) {
    CarpetaTemporal carpeta;
    auto cierres = std::make_shared<CierresEnLote>(2);
    std::list<Escritor> lista = escritores(carpeta, 3, cierres);
    PiscinaOcupada compartida;

    for (Escritor& escritor : lista)
        escritor.escritura->cerrar();

    EXPECT_TRUE(esperarHasta([&] {
        return std::ranges::all_of(lista, [](const Escritor& e) { return e.cerradas > 0; });
    }));
}

TEST(CierresEnLote, UnaEscrituraFallidaQuedaEnSuEscritor) {
    CarpetaTemporal carpeta;
    auto cierres = std::make_shared<CierresEnLote>(2);
    // Every write to /dev/full fails with ENOSPC, as on a full disk.
    Escritor lleno(QStringLiteral("/dev/full"), 1, cierres);
    Escritor bueno(carpeta.ruta(QStringLiteral("f.part")), 2, cierres);

    lleno.escritura->cerrar();
    bueno.escritura->cerrar();
    ASSERT_TRUE(esperarHasta([&] { return lleno.cerradas > 0 && bueno.cerradas > 0; }));

    EXPECT_EQ(lleno.escritura->numero(), ENOSPC);
    EXPECT_EQ(bueno.escritura->numero(), 0);
    EXPECT_TRUE(bueno.enDisco() == bueno.bytes);
}

} // namespace
