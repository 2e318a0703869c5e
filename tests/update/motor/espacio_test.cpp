/*
 * Checks that the engine compares the bytes still to be fetched with the free disk space before it
 * downloads anything, and that absurd sizes do not upset its sums. The environment replaces the
 * engine's free-space query with one that notes the folder asked about and returns a value the
 * test picks. A test sets that value, lays down part files if it needs them, queues the manifest
 * and the files in request order and runs the update. The outcome is read from the message shown
 * and from how many requests reached the server.
 */
#include "settings/soporte.h"
#include "support/entorno_motor.h"
#include "support/impresion.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"

#include <QFile>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <utility>

namespace {

// The size is kept apart from any content, so a test can announce a file of a size that it could
// never serve.
struct Publicado {
    QString ruta;
    qint64 size;
    QString hash;
};

QByteArray manifiesto(const QList<Publicado>& entradas) {
    QByteArray texto = "#version\t3.0\n";
    for (const Publicado& entrada : entradas)
        texto += entrada.hash.toUtf8() + '\t' + QByteArray::number(entrada.size) + "\t\t" +
                 entrada.ruta.toUtf8() + '\n';
    return texto;
}

// Hashed inside the tests: hashing before main would start OpenSSL ahead of the launcher's own
// set-up, with a clean-up at exit that races the hashing threads still ending.
Publicado publicado(const QString& ruta, const QByteArray& bytes) {
    return {ruta, bytes.size(), sha256(bytes)};
}

// Together 100'000 bytes, or 0.095 of a 1'048'576-byte MB, which the messages show as 0.1.
const QByteArray bytesA(60'000, 'a');
const QByteArray bytesB(40'000, 'b');
// It fits in a qint64 by itself, but two of them make 10^19, past the maximum of about 9.22 ×
// 10^18.
const qint64 enorme = 5'000'000'000'000'000'000;

/// A run against the scripted server whose free-space query answers what the case says.
struct Entorno : EntornoMotor {
    Entorno() {
        apuntarA(servidor.url());
        ponerLauncher("launcher");
        // The lambda reads libre when the engine asks, so a test may set it after construction, up
        // to the start of the run.
        motor.descargas().consultarEspacio = [this](const QString& carpeta) {
            consultas.append(carpeta);
            return libre;
        };
    }
    // Leaves an interrupted download behind: the bytes so far, and beside them the hash of the
    // version they belong to.
    void parcial(const QString& ruta, const QByteArray& bytes, const QString& version) {
        instalar(ruta + QStringLiteral(".part"), bytes);
        instalar(ruta + QStringLiteral(".part.sha256"), version.toUtf8());
    }

    ServidorGuion servidor;
    // Empty stands for a system that cannot tell its free space; the update then goes ahead.
    std::optional<qint64> libre;
    QStringList consultas;
};

QString faltaEspacio(const QString& necesita, const QString& quedan) {
    return QStringLiteral("No hay espacio suficiente en el disco: la actualización necesita ") +
           necesita + QStringLiteral(" MB y en ") + soporte() + QStringLiteral(" quedan ") +
           quedan + QStringLiteral(" MB libres.");
}

// What is left to fetch is the pending sizes less the part-file bytes the downloads will keep.
TEST(EspacioLibre, SeComparaConLoQueFaltaPorBajarAntesDeEmpezar) {
    const Publicado a = publicado(QStringLiteral("a.bin"), bytesA);
    const Publicado b = publicado(QStringLiteral("pack/b.pck"), bytesB);
    // Exactly 100'000 bytes, which is enough; 99'999 is not. With 30'000 bytes of b kept, 70'000
    // free will do, but if the note names another version those bytes do not count and the same
    // 70'000 fall short.
    const std::optional<qint64> justo = a.size + b.size;
    const struct {
        const char* nombre;
        std::optional<qint64> libre;
        /// Bytes of b already in its part file, and the hash its note names.
        QByteArray parcial;
        QString version;
        /// The figures of the failure (needed, free), or none when the run succeeds.
        std::optional<std::pair<QString, QString>> fallo;
    } casos[] = {
        {"justo lo que hace falta", justo, {}, {}, {}},
        {"un byte menos", *justo - 1, {}, {}, {{"0.1", "0.1"}}},
        {"lo ya bajado no hace falta otra vez", *justo - 30'000, bytesB.left(30'000), b.hash, {}},
        {"un parcial de otra versión no cuenta",
         *justo - 30'000,
         bytesB.left(30'000),
         sha256("otra"),
         {{"0.1", "0.1"}}},
        {"nada libre", 0, {}, {}, {{"0.1", "0.0"}}},
        {"el sistema no lo sabe", std::nullopt, {}, {}, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Entorno entorno;
        entorno.libre = caso.libre;
        if (!caso.parcial.isEmpty())
            entorno.parcial(b.ruta, caso.parcial, caso.version);
        entorno.servidor.responder(Guion::completo(200, manifiesto({a, b})));
        entorno.servidor.responder(Guion::completo(200, bytesA));
        // A part file of this very version makes the engine ask for the rest, hence the 206 with
        // the remaining 10'000 bytes; otherwise b is served whole.
        entorno.servidor.responder(caso.version == b.hash
                                       ? Guion::completo(206, bytesB.mid(caso.parcial.size()))
                                       : Guion::completo(200, bytesB));

        entorno.actualizar();

        EXPECT_EQ(entorno.consultas, QStringList{soporte()});
        // No waits: lack of space ends the run at once instead of being retried.
        EXPECT_TRUE(entorno.reloj.esperas().empty());
        if (!caso.fallo) {
            EXPECT_EQ(entorno.estado.detalle, QStringLiteral("2 archivos actualizados."));
            EXPECT_EQ(entorno.servidor.peticiones().size(), 3);
        } else {
            EXPECT_TRUE(entorno.estado.fallo);
            EXPECT_EQ(entorno.estado.detalle, faltaEspacio(caso.fallo->first, caso.fallo->second));
            EXPECT_EQ(entorno.servidor.peticiones().size(), 1) << "only the manifest";
        }
    }
}

// The needed figure is 0.0 MB, the launcher's 14 bytes, and not the 0.1 that a.bin's 60'000 would
// add. So the launcher's download is checked by itself, ahead of the game files.
TEST(EspacioLibre, TambienAntesDeBajarElLauncher) {
    Entorno entorno;
    entorno.libre = 0;
    entorno.servidor.responder(Guion::completo(
        200, manifiesto({publicado(QStringLiteral("a.bin"), bytesA),
                         publicado(QStringLiteral("launcher/VELMORA"), "launcher nuevo")})));

    entorno.actualizar();

    EXPECT_EQ(entorno.estado.detalle, faltaEspacio("0.0", "0.0"));
    EXPECT_EQ(entorno.servidor.peticiones().size(), 1);
}

// Sizes as a hostile manifest may write them: their sums saturate instead of wrapping (the
// sanitizer build stops on a signed overflow).
TEST(EspacioLibre, TamanosEnormesNoDesbordanLasSumas) {
    const Publicado grande1{QStringLiteral("grande1"), enorme, sha256("1")};
    const Publicado grande2{QStringLiteral("grande2"), enorme, sha256("2")};
    // 2^63 bytes divided by 2^20 are 2^43 MB, the figure a sum saturated at the qint64 maximum is
    // shown with.
    const QString maximo = QStringLiteral("8796093022208.0");
    {
        SCOPED_TRACE("the free-space check");
        Entorno entorno;
        // One byte below the saturated sum, so the check refuses; after rounding, both figures
        // read the same.
        entorno.libre = std::numeric_limits<qint64>::max() - 1;
        entorno.servidor.responder(Guion::completo(200, manifiesto({grande1, grande2})));
        entorno.actualizar();
        EXPECT_EQ(entorno.estado.detalle, faltaEspacio(maximo, maximo));
    }
    {
        SCOPED_TRACE("the download totals");
        Entorno entorno;
        // Equal to the saturated sum, so the check passes and the run reaches the totals kept
        // during the download.
        entorno.libre = std::numeric_limits<qint64>::max();
        entorno.servidor.responder(Guion::completo(200, manifiesto({grande1, grande2})));
        // The full size is announced but 1000 bytes come before the connection closes, on the
        // first request and on those that continue it, so the download fails after its retries.
        entorno.servidor.responder(
            Guion().cabecera(200, enorme).enviar(QByteArray(1000, 'x')).cerrar());
        entorno.servidor.responderSiempre(
            Guion().cabecera(206, enorme).enviar(QByteArray(1000, 'x')).cerrar());
        entorno.actualizar();
        EXPECT_TRUE(
            entorno.estado.detalle.startsWith(QStringLiteral("No se pudo descargar grande1 (")))
            << entorno.estado.detalle.toStdString();
        // A few thousand bytes against the saturated total round to 0; a wrapped total would not
        // give a sensible percentage.
        EXPECT_EQ(entorno.estado.porcentaje, 0);
    }
}

} // namespace
