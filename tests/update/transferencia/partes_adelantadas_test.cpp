#include "base/error.h"
#include "support/carpeta_temporal.h"
#include "support/entrada.h"
#include "update/transferencia/partes_adelantadas.h"

#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace {

struct Pedida {
    QString parte;
    Entrada entrada;
};

/// Part files for n different versions in the folder, of files large enough to name them.
QList<Pedida> pedidas(const CarpetaTemporal& carpeta, int n) {
    QList<Pedida> lista;
    const QByteArray relleno(bytesSinVersion, 'v');
    for (int i = 0; i < n; ++i) {
        const QString ruta = QStringLiteral("f%1.bin").arg(i);
        lista.append({carpeta.ruta(ruta + QStringLiteral(".part")),
                      entradaDe(QByteArray("versión ") + QByteArray::number(i) + relleno, ruta)});
    }
    return lista;
}

// More than the room ahead, so that the job starts again as part files are taken, and one
// taken out of turn, before the job reaches it.
TEST(PartesAdelantadas, CadaUnaSeTomaAbiertaYConSuVersion) {
    CarpetaTemporal carpeta;
    const QList<Pedida> lista = pedidas(carpeta, PartesAdelantadas::adelanto * 3);
    PartesAdelantadas partes;
    for (const Pedida& pedida : lista)
        partes.adelantar(pedida.parte, pedida.entrada);

    QList<qsizetype> orden;
    orden.append(lista.size() - 1);
    for (qsizetype i = 0; i + 1 < lista.size(); ++i)
        orden.append(i);
    for (const qsizetype i : orden) {
        SCOPED_TRACE(i);
        ArchivoParte archivo = partes.tomar(lista[i].parte, lista[i].entrada);
        ASSERT_TRUE(archivo.archivo().abierto());
        ASSERT_EQ(archivo.escribir("abc"), 0);
        archivo.cerrar();
        EXPECT_EQ(bytesAprovechables(lista[i].parte, lista[i].entrada), 3)
            << "the part file names its own entry's version";
    }
}

TEST(PartesAdelantadas, LasEmpezadasQueNadieTomaSeQuitan) {
    CarpetaTemporal carpeta;
    const QList<Pedida> lista = pedidas(carpeta, 4);
    {
        PartesAdelantadas partes;
        for (const Pedida& pedida : lista)
            partes.adelantar(pedida.parte, pedida.entrada);
        partes.tomar(lista[0].parte, lista[0].entrada);
        QThreadPool::globalInstance()->waitForDone();
        for (const Pedida& pedida : lista)
            ASSERT_TRUE(QFile::exists(pedida.parte)) << "started ahead";
    }
    EXPECT_TRUE(QFile::exists(lista[0].parte));
    for (qsizetype i = 1; i < lista.size(); ++i)
        EXPECT_FALSE(QFile::exists(lista[i].parte)) << i;
}

// Whether the job met the failure or the transfer starts the part file itself, the transfer
// that asks for it gets the system's reason.
TEST(PartesAdelantadas, UnFalloAlEmpezarloRecibeQuienLaPide) {
    for (const bool esperarAlTrabajo : {true, false}) {
        SCOPED_TRACE(esperarAlTrabajo);
        CarpetaTemporal carpeta;
        const QList<Pedida> lista = pedidas(carpeta, 2);
        const QString perdida = carpeta.ruta(QStringLiteral("no-existe/f.bin.part"));
        PartesAdelantadas partes;
        partes.adelantar(lista[0].parte, lista[0].entrada);
        partes.adelantar(perdida, lista[1].entrada);
        partes.tomar(lista[0].parte, lista[0].entrada);
        if (esperarAlTrabajo)
            QThreadPool::globalInstance()->waitForDone();

        std::optional<ErrorLocal> error;
        try {
            partes.tomar(perdida, lista[1].entrada);
        } catch (const ErrorLocal& e) {
            error = e;
        }
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->what(),
                     ErrorLocal(QStringLiteral("No se pudo escribir"), perdida, ENOENT).what());
    }
}

} // namespace
