/*
 * Runs the update engine against a scripted server with several files on the list, checking
 * overlap, failures, resumption, progress and the rate cap. The fixture queues the manifest first,
 * since it is the first request of a run, then a test scripts answers per file path and starts the
 * run. Held answers freeze transfers midway, so the test can inspect the shared launcher state and
 * the server's request log before letting them go. Redraws during the download phase are kept as
 * frames for the progress test.
 */
#include "base/suma.h"
#include "support/entorno_motor.h"
#include "support/esperar_tarea.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Archivo {
    QString ruta;
    QByteArray contenido;

    QByteArray pedida() const { return '/' + ruta.toUtf8(); }
};

// Each file is filled with its own letter (the first with 'b', the second with 'c'), so bytes
// written to the wrong file would not match its content or hash.
QList<Archivo> archivos(int cuantos, qsizetype tamano) {
    QList<Archivo> lista;
    for (int i = 1; i <= cuantos; ++i)
        lista.append({QStringLiteral("datos/f%1.bin").arg(i), QByteArray(tamano, char('a' + i))});
    return lista;
}

/// What the view shows at each redraw request, with the bytes behind the percentage.
struct Cuadro {
    QString detalle;
    qint64 porcentaje;
    qint64 bytesHechos;
};

class DescargaSimultanea : public testing::Test, public EntornoMotor {
public:
    void SetUp() override {
        apuntarA(servidor.url());
        // One transfer at a time unless a test raises it; the test about part files relies on this
        // value.
        estado.config.paralelas = 1;
        QObject::connect(&estado, &EstadoLauncher::cambiado, [this](Cambio) {
            // Only frames of the download phase are kept. The match is on the exact status text,
            // so if that text changes the list stays empty and the checks made per frame check
            // nothing.
            if (estado.estado == QStringLiteral("Descargando actualización…"))
                cuadros.push_back({estado.detalle, estado.porcentaje, estado.bytesHechos});
        });
    }

    // Queues a manifest: a version line, then hash, size, an empty field and path for each file,
    // separated by tabs. It also adds the sizes to total, which the tests use as the size of the
    // whole run, so call it once per test.
    void publicar(const QList<Archivo>& lista) {
        QByteArray texto = "#version\t2.0\n";
        for (const Archivo& archivo : lista) {
            texto += sha256(archivo.contenido).toUtf8() + '\t' +
                     QByteArray::number(archivo.contenido.size()) + "\t\t" + archivo.ruta.toUtf8() +
                     '\n';
            total += archivo.contenido.size();
        }
        servidor.responder(Guion::completo(200, texto));
    }
    /// Answers the file's request with its first bytes, then holds it until soltar().
    void retenerTras(const Archivo& archivo, qsizetype primeros) {
        // The header announces the full size, so the launcher sees an unfinished transfer while
        // the rest is held, not a short file.
        servidor.responderA(archivo.pedida(), Guion()
                                                  .cabecera(200, archivo.contenido.size())
                                                  .enviar(archivo.contenido.left(primeros))
                                                  .retener()
                                                  .enviar(archivo.contenido.mid(primeros)));
    }
    // Counts retries and continuations too: a file cut once and resumed gives 2.
    int pedidas(const Archivo& archivo) const {
        return int(std::count_if(
            servidor.peticiones().begin(), servidor.peticiones().end(),
            [&](const PeticionRecibida& peticion) { return peticion.ruta == archivo.pedida(); }));
    }
    QByteArray instalado(const Archivo& archivo) { return EntornoMotor::instalado(archivo.ruta); }
    /// Releases held transfers until the run ends.
    void soltarHastaTerminar(QCoro::Task<> tarea) {
        // The run must already be marked busy on entry; otherwise the loop is skipped and a held
        // answer would never be let go. Releasing once is not enough, because files that start
        // later are held in turn.
        while (estado.ocupado) {
            servidor.soltar();
            esperarHasta([this] { return !estado.ocupado || servidor.retenidas() > 0; });
        }
        esperarTarea(std::move(tarea));
    }

    ServidorGuion servidor;
    std::vector<Cuadro> cuadros;
    qint64 total = 0;
};

struct Simultaneas {
    const char* nombre;
    int paralelas;
    int archivos;
    /// Transfers in flight at once: no more than paralelas, nor than the six connections Qt
    /// opens to one server.
    int aLaVez;
};

class TransferenciasALaVez : public DescargaSimultanea,
                             public testing::WithParamInterface<Simultaneas> {};

TEST_P(TransferenciasALaVez, TodasSeVerificanSinPasarDelLimite) {
    const Simultaneas caso = GetParam();
    estado.config.paralelas = caso.paralelas;
    const QList<Archivo> lista = archivos(caso.archivos, 40'000);
    publicar(lista);
    for (const Archivo& archivo : lista)
        retenerTras(archivo, 1000);

    QCoro::Task<> tarea = motor.actualizar(Reparar::no);
    int maximo = 0;
    while (estado.ocupado) {
        // Waits for a full batch, or for the tail of the run, where fewer files remain than the
        // limit: with 9 files and 4 at once, the last ones cannot fill a batch. The extra request
        // in the count is the manifest; the sum works because no file is retried here.
        esperarHasta([&] {
            const bool todasPedidas = servidor.peticiones().size() == caso.archivos + 1;
            return !estado.ocupado || servidor.retenidas() >= caso.aLaVez ||
                   (todasPedidas && servidor.retenidas() > 0);
        });
        // A moment more: a transfer beyond the limit would be asked for now.
        esperarHasta([] { return false; }, std::chrono::milliseconds(50));
        // Read before the release, while the transfers counted are still held.
        maximo = std::max(maximo, servidor.retenidas());
        servidor.soltar();
        esperarHasta([&] { return !estado.ocupado || servidor.retenidas() > 0; });
    }
    esperarTarea(std::move(tarea));

    // An exact match: running fewer transfers than allowed fails as well as running too many.
    EXPECT_EQ(maximo, caso.aLaVez);
    EXPECT_FALSE(estado.fallo) << estado.detalle.toStdString();
    EXPECT_EQ(estado.detalle, QStringLiteral("%1 archivos actualizados.").arg(caso.archivos));
    for (const Archivo& archivo : lista) {
        EXPECT_EQ(instalado(archivo), archivo.contenido) << archivo.ruta.toStdString();
        EXPECT_EQ(estado.cache.value(archivo.ruta).hash, sha256(archivo.contenido));
        EXPECT_EQ(pedidas(archivo), 1);
    }
    if (caso.paralelas == 1) {
        // One at a time keeps the manifest's order.
        for (qsizetype i = 0; i < lista.size(); ++i)
            EXPECT_EQ(servidor.peticiones()[i + 1].ruta, lista[i].pedida());
    }
}

// The expected overlap is the smallest of the limit, the number of files and six: 5 allowed with 2
// files gives 2, and 8 allowed with 10 files gives 6.
INSTANTIATE_TEST_SUITE_P(Casos, TransferenciasALaVez,
                         testing::Values(Simultaneas{"unaALaVez", 1, 3, 1},
                                         Simultaneas{"cuatro", 4, 9, 4},
                                         Simultaneas{"masQueArchivos", 5, 2, 2},
                                         Simultaneas{"ochoSonSeisConexiones", 8, 10, 6}),
                         [](const auto& info) { return info.param.nombre; });

struct FalloEnTanda {
    const char* nombre;
    /// The file in flight when the second one fails answers 404 to every attempt.
    bool tambienFallaElPrimero;
};

class FalloDefinitivo : public DescargaSimultanea,
                        public testing::WithParamInterface<FalloEnTanda> {};

TEST_P(FalloDefinitivo, NoEmpiezaOtroYElQueIbaTerminaYSeQueda) {
    estado.config.paralelas = 2;
    const QList<Archivo> lista = archivos(4, 20'000);
    publicar(lista);
    // The manifest queued by publicar() is still served first; the 404 then answers the file
    // requests. Nothing is held in that case, so the release loop below merely waits for the run
    // to end.
    if (GetParam().tambienFallaElPrimero)
        servidor.responderSiempre(Guion::completo(404));
    else
        retenerTras(lista[0], 5000);
    // A folder where the second file goes: it fails for good before any transfer.
    EntornoMotor::instalar(lista[1].ruta + "/dentro", "x");

    soltarHastaTerminar(motor.actualizar(Reparar::no));

    EXPECT_TRUE(estado.fallo);
    // In both cases the message is about the second file. When the first one also runs out of
    // attempts later, its failure does not replace the one already reported.
    EXPECT_TRUE(estado.detalle.startsWith(QStringLiteral("No se pudo reemplazar")))
        << estado.detalle.toStdString();
    EXPECT_TRUE(estado.detalle.contains(lista[1].ruta)) << estado.detalle.toStdString();
    EXPECT_EQ(pedidas(lista[2]), 0);
    EXPECT_EQ(pedidas(lista[3]), 0);
    if (GetParam().tambienFallaElPrimero) {
        // The file in flight is not cut short by the other's failure: it uses up its eight
        // attempts.
        EXPECT_EQ(pedidas(lista[0]), 8);
        EXPECT_FALSE(estado.cache.contains(lista[0].ruta));
    } else {
        // The file that was in flight is finished, verified and noted in the cache, so its
        // transfer is not wasted.
        EXPECT_EQ(instalado(lista[0]), lista[0].contenido);
        EXPECT_EQ(estado.cache.value(lista[0].ruta).hash, sha256(lista[0].contenido));
    }
}

// The files after the first follow it into the folder it made: their part files are started
// ahead of their transfers, and go when the run stops before them.
TEST_F(DescargaSimultanea, UnFalloDefinitivoNoDejaPartesDeLosQueNoEmpezaron) {
    const QList<Archivo> lista = archivos(4, 20'000);
    publicar(lista);
    servidor.responderSiempre(Guion::completo(404));

    soltarHastaTerminar(motor.actualizar(Reparar::no));

    EXPECT_TRUE(estado.fallo);
    EXPECT_TRUE(estado.detalle.contains(lista[0].ruta)) << estado.detalle.toStdString();
    for (qsizetype i = 1; i < lista.size(); ++i) {
        EXPECT_EQ(pedidas(lista[i]), 0);
        EXPECT_FALSE(QFile::exists(soporte.base().ruta(QStringLiteral("VELMORA/") + lista[i].ruta +
                                                       QStringLiteral(".part"))))
            << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, FalloDefinitivo,
                         testing::Values(FalloEnTanda{"elQueIbaSeVerifica", false},
                                         FalloEnTanda{"cuentaElPrimerFallo", true}),
                         [](const auto& info) { return info.param.nombre; });

TEST_F(DescargaSimultanea, UnaConexionCortadaSigueDondeIbaMientrasLasOtrasContinuan) {
    estado.config.paralelas = 3;
    const QList<Archivo> lista = archivos(3, 100'000);
    publicar(lista);
    retenerTras(lista[0], 10'000);
    retenerTras(lista[2], 10'000);
    // Two answers queued for the same path are used in order: 40,000 bytes and a cut, then the
    // remaining 60,000 as a partial answer. Content-Range counts from zero and includes its last
    // byte, hence 99999.
    servidor.responderA(
        lista[1].pedida(),
        Guion().cabecera(200, 100'000).enviar(lista[1].contenido.left(40'000)).abortar());
    servidor.responderA(lista[1].pedida(),
                        Guion::completo(206, lista[1].contenido.mid(40'000),
                                        {{"Content-Range", "bytes 40000-99999/100000"}}));

    QCoro::Task<> tarea = motor.actualizar(Reparar::no);
    ASSERT_TRUE(esperarHasta([&] { return pedidas(lista[1]) == 2 && servidor.retenidas() == 2; }));
    // The second file is completed while the other two are still held, which shows that its retry
    // does not wait for them.
    ASSERT_TRUE(esperarHasta([&] { return instalado(lista[1]) == lista[1].contenido; }));
    EXPECT_EQ(servidor.peticiones().last().cabecera("Range"), "bytes=40000-");
    soltarHastaTerminar(std::move(tarea));

    EXPECT_FALSE(estado.fallo) << estado.detalle.toStdString();
    for (const Archivo& archivo : lista)
        EXPECT_EQ(instalado(archivo), archivo.contenido) << archivo.ruta.toStdString();
    EXPECT_EQ(pedidas(lista[0]), 1);
    EXPECT_EQ(pedidas(lista[2]), 1);
}

TEST_F(DescargaSimultanea, ElDetalleNombraAlUltimoQueAvanzoYElPorcentajeCuentaTodos) {
    estado.config.paralelas = 2;
    const QList<Archivo> lista = archivos(2, 1 << 20);
    publicar(lista);
    retenerTras(lista[0], 512 << 10);
    // The second file is held right after its header, so it adds no bytes until the first check is
    // done. Its second hold leaves it unfinished while the first file completes.
    servidor.responderA(lista[1].pedida(), Guion()
                                               .cabecera(200, 1 << 20)
                                               .retener()
                                               .enviar(lista[1].contenido.left(384 << 10))
                                               .retener()
                                               .enviar(lista[1].contenido.mid(384 << 10)));

    QCoro::Task<> tarea = motor.actualizar(Reparar::no);
    // Only the first file has sent bytes: 512 KiB out of two files of 1 MiB each, so 25 percent,
    // even though that file itself is half done.
    ASSERT_TRUE(esperarHasta([&] { return estado.bytesHechos == 512 << 10; }));
    EXPECT_EQ(estado.detalle, QStringLiteral("datos/f1.bin  ·  0.5 / 2.0 MB"));
    EXPECT_EQ(estado.porcentaje, 25);
    servidor.soltar();
    ASSERT_TRUE(esperarHasta(
        [&] { return instalado(lista[0]) == lista[0].contenido && servidor.retenidas() == 1; }));
    soltarHastaTerminar(std::move(tarea));

    EXPECT_EQ(estado.detalle, QStringLiteral("2 archivos actualizados."));
    EXPECT_EQ(estado.porcentaje, 100);
    // Every frame counts the bytes of both transfers; those naming the second file include the
    // first file's bytes.
    bool segundoConPrimero = false;
    qint64 antes = 0;
    for (const Cuadro& cuadro : cuadros) {
        EXPECT_EQ(cuadro.porcentaje, porcentajeDe(cuadro.bytesHechos, total));
        // Progress may stand still but must not go back when the frames switch from one file to
        // the other.
        EXPECT_GE(cuadro.bytesHechos, antes);
        antes = cuadro.bytesHechos;
        // The threshold is what both scripts send before their last hold: 512 + 384 = 896 KiB. A
        // frame has to name the second file and go beyond that sum.
        if (cuadro.detalle.startsWith(QStringLiteral("datos/f2.bin  ·  ")) &&
            cuadro.bytesHechos > (512 << 10) + (384 << 10))
            segundoConPrimero = true;
    }
    EXPECT_TRUE(segundoConPrimero);
}

// Each transfer's waits move the test clock for all of them: with a cap per transfer, four
// would end in about a quarter of the time the cap allows for their sum.
TEST_F(DescargaSimultanea, ElLimiteEsDeLaSumaDeLasTransferencias) {
    estado.config.paralelas = 4;
    estado.config.limite = 100 * 1024;
    const QList<Archivo> lista = archivos(4, 100 * 1024);
    publicar(lista);
    for (const Archivo& archivo : lista)
        servidor.responderA(archivo.pedida(), Guion::completo(200, archivo.contenido));
    const Milisegundos inicio = reloj.ahora();

    actualizar();

    EXPECT_FALSE(estado.fallo) << estado.detalle.toStdString();
    // Measured on the test clock, not in real time. Four files of 100 KiB at 100 KiB per second
    // should take 4 seconds, so the accepted range runs from 3.8 to 5.2.
    const double segundos = double((reloj.ahora() - inicio).count()) / 1000.0;
    const double esperado = double(total) / double(estado.config.limite);
    EXPECT_GE(segundos, esperado * 0.95);
    EXPECT_LE(segundos, esperado * 1.3);
}

} // namespace
