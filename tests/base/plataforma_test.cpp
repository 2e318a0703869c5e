#include "base/plataforma.h"
#include "support/carpeta_temporal.h"
#include "support/impresion.h"

#include <QStorageInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>

namespace {

// The errors a player can meet on the local disk read in Spanish even where the C library
// speaks English: under the C locale none of them may come out as the library's own text.
TEST(DescripcionErrno, EnEspanolAunqueLaMaquinaNoLoEste) {
    std::setlocale(LC_ALL, "C");
    for (const int numero : {ENOTDIR, EISDIR, ENOSPC, EROFS, EACCES, EPERM, ENAMETOOLONG, EFBIG,
                             EDQUOT, EEXIST, ENOENT, EIO, EMFILE}) {
        const QString ingles = QString::fromLocal8Bit(std::strerror(numero));
        SCOPED_TRACE(ingles.toStdString());
        const QString texto = descripcionErrno(numero);
        EXPECT_FALSE(texto.isEmpty());
        EXPECT_NE(texto, ingles);
    }
    std::setlocale(LC_ALL, "");
}

TEST(EspacioLibre, ElDelSistemaDeArchivosDeLaCarpeta) {
    CarpetaTemporal carpeta;
    const std::optional<qint64> libre = espacioLibre(carpeta.ruta());
    ASSERT_TRUE(libre);
    // Other processes write meanwhile: the two readings agree within a margin.
    const qint64 segunQt = QStorageInfo(carpeta.ruta()).bytesAvailable();
    EXPECT_NEAR(double(*libre), double(segunQt), 256.0 * 1024 * 1024);
    EXPECT_FALSE(espacioLibre(carpeta.ruta(QStringLiteral("no/existe"))));
}

} // namespace
