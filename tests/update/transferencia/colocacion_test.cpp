/*
 * Checks the move of finished part files to their final names, in a batch with colocarPartes and
 * singly with colocarParte. The batch returns one result per request, with the step reached and an
 * errno value, while the single call throws ErrorLocal. parteCon prepares each part file as a
 * download would leave it, with a version attribute that must be gone once the file is placed. The
 * tests also count open descriptors, to see that replaced files are released by the shared pool's
 * jobs.
 */
#include "base/error.h"
#include "base/plataforma.h"
#include "support/carpeta_temporal.h"
#include "update/transferencia/archivo_parte.h"
#include "update/transferencia/colocacion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Writes the part file for destino and returns its path. The results of opening it and setting the
// attribute are ignored, so placement is still tested where attributes are unavailable.
QString parteCon(const CarpetaTemporal& carpeta, const QString& destino, const QByteArray& bytes) {
    const QString parte = carpeta.escribir(destino + QStringLiteral(".part"), bytes);
    ArchivoAbierto abierto;
    abierto.abrir(parte, ArchivoAbierto::Apertura::lectura);
    abierto.ponerAtributo(atributoVersion, "hash de esta versión");
    return parte;
}

// Places one batch that mixes successes and failures. It returns void because ASSERT_EQ leaves the
// function with a plain return.
void comprobarColocacion(Vaciado vaciado) {
    CarpetaTemporal carpeta;
    carpeta.escribir(QStringLiteral("a/uno"), "la versión anterior");
    // A file inside makes b/ocupado a folder, which a file cannot replace by taking its name:
    // hence EISDIR at the reemplazar step.
    carpeta.escribir(QStringLiteral("b/ocupado/dentro"), "una carpeta donde iría el archivo");
    const struct {
        QString destino;
        QByteArray bytes; // empty: no part file
        Colocada::Paso paso;
        int numero;
        bool limpia = false; // in a folder the caller made, nothing beside it to look for
    } casos[] = {
        {QStringLiteral("a/uno"), "uno nuevo", Colocada::Paso::hecho, 0},
        {QStringLiteral("a/dos"), "dos", Colocada::Paso::hecho, 0},
        {QStringLiteral("b/tres"), "tres", Colocada::Paso::hecho, 0},
        {QStringLiteral("a/sin_parte"), {}, Colocada::Paso::guardar, ENOENT},
        {QStringLiteral("b/ocupado"), "cuatro", Colocada::Paso::reemplazar, EISDIR},
        {QStringLiteral("c/cinco"), "cinco", Colocada::Paso::hecho, 0, true},
    };
    QList<Colocacion> lote;
    for (const auto& caso : casos) {
        const QString destino = carpeta.ruta(caso.destino);
        if (!caso.bytes.isEmpty())
            parteCon(carpeta, caso.destino, caso.bytes);
        // The request is added even when no part file was written, which is how a/sin_parte comes
        // to fail with ENOENT.
        lote.append({parteDe(destino), destino, caso.limpia});
    }
    // A note an earlier launcher left beside a part file it started.
    carpeta.escribir(QStringLiteral("a/dos.part.sha256"), "hash de esta versión");

    const QList<Colocada> colocadas = colocarPartes(lote, vaciado);

    // Results are matched to requests by index, so the loop below needs equal sizes. The failures
    // at 3 and 4 must not stop c/cinco, at 5, from being placed.
    ASSERT_EQ(colocadas.size(), lote.size());
    for (qsizetype i = 0; i < lote.size(); ++i) {
        const auto& caso = casos[i];
        SCOPED_TRACE(caso.destino.toStdString());
        EXPECT_EQ(colocadas[i].paso, caso.paso);
        EXPECT_EQ(colocadas[i].numero, caso.numero);
        if (caso.paso != Colocada::Paso::hecho)
            continue;
        EXPECT_EQ(carpeta.leer(caso.destino), caso.bytes);
        EXPECT_FALSE(QFile::exists(lote[i].parte));
        EXPECT_FALSE(QFile::exists(notaDe(lote[i].parte)));
        EXPECT_FALSE(leerAtributo(lote[i].destino, atributoVersion, 128))
            << "a placed file keeps no part file's version";
        // The mark is taken again from the file in its final place, so the one returned must
        // already reflect everything that placing does to it.
        EXPECT_EQ(colocadas[i].marca, marcaArchivo(lote[i].destino));
    }
    EXPECT_EQ(carpeta.leer(QStringLiteral("b/ocupado.part")), "cuatro")
        << "a file that could not take its name keeps its verified bytes";
}

// Either way of flushing keeps the same results.
TEST(ColocarPartes, CadaUnaEnSuSitioYLasQueFallanDicenPorQue) {
    for (const Vaciado vaciado : {Vaciado::porSistema, Vaciado::porArchivo}) {
        SCOPED_TRACE(vaciado == Vaciado::porSistema ? "por sistema" : "por archivo");
        comprobarColocacion(vaciado);
    }
}

// A descriptor whose file was unlinked shows as a link to a path that no longer exists, and a pipe
// is not a regular file; QDir::System keeps both in the list. Only the difference between two
// counts matters.
qsizetype descriptoresAbiertos() {
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

// The replaced files are let go after their moves, on a worker: all of them, and a named pipe
// in the way is replaced without waiting for a writer.
TEST(ColocarPartes, LosReemplazadosSeSueltanDespuesSinEsperarAUnaTuberia) {
    CarpetaTemporal carpeta;
    carpeta.escribir(QStringLiteral("viejo"), QByteArray(1 << 20, 'v'));
    // Nobody ever opens this pipe for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(carpeta.ruta(QStringLiteral("tuberia"))).constData(), 0644), 0);
    QList<Colocacion> lote;
    for (const QString& nombre : {QStringLiteral("viejo"), QStringLiteral("tuberia")}) {
        parteCon(carpeta, nombre, nombre.toUtf8());
        lote.append({parteDe(carpeta.ruta(nombre)), carpeta.ruta(nombre)});
    }
    // Jobs left in the pool by earlier tests could still hold files, and would inflate the first
    // count.
    QThreadPool::globalInstance()->waitForDone();
    const qsizetype antes = descriptoresAbiertos();

    const QList<Colocada> colocadas = colocarPartes(lote);
    // The replaced files are released on the pool, so counting before it is idle could still find
    // them open.
    QThreadPool::globalInstance()->waitForDone();

    for (qsizetype i = 0; i < lote.size(); ++i) {
        SCOPED_TRACE(lote[i].destino.toStdString());
        EXPECT_TRUE(colocadas[i].colocada());
        // Each part file held its own destination's name as content, so a mix-up between the two
        // would show.
        EXPECT_EQ(carpeta.leer(QFileInfo(lote[i].destino).fileName()),
                  QFileInfo(lote[i].destino).fileName().toUtf8());
    }
    EXPECT_EQ(descriptoresAbiertos(), antes) << "a replaced file is still held";
}

TEST(ColocarParte, UnFalloLlevaElArchivoYLaCausa) {
    CarpetaTemporal carpeta;
    const QString destino = carpeta.ruta(QStringLiteral("root.pck"));
    // The folder dentro makes the destination itself a folder, the same obstacle as b/ocupado in
    // the batch.
    QDir().mkpath(destino + QStringLiteral("/dentro"));
    parteCon(carpeta, QStringLiteral("root.pck"), "bytes");
    try {
        colocarParte(parteDe(destino), destino);
        FAIL() << "a folder in the way was replaced";
    } catch (const ErrorLocal& error) {
        // The whole message is compared, since it must carry both the destination's path and the
        // system's cause.
        EXPECT_EQ(descripcion(error),
                  QStringLiteral("No se pudo reemplazar %1 (Es un directorio).").arg(destino));
    }
    try {
        colocarParte(carpeta.ruta(QStringLiteral("no_existe.part")),
                     carpeta.ruta(QStringLiteral("no_existe")));
        FAIL() << "a missing part file was placed";
    } catch (const ErrorLocal& error) {
        // Only the start is compared; the full text is printed if it differs.
        EXPECT_TRUE(descripcion(error).startsWith(QStringLiteral("No se pudo guardar en el disco")))
            << descripcion(error).toStdString();
    }
}

} // namespace
