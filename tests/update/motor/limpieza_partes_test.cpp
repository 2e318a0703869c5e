/*
 * Checks which leftover download files are deleted and at what moment. The first test calls
 * borrarPartesHuerfanas directly on a temporary folder and compares each file with its expected
 * fate in a table. The second runs a whole update against a scripted server, once succeeding and
 * once answered with 404, and looks at whether an orphaned part is still there afterwards.
 */
#include "estado/estado.h"
#include "red/http.h"
#include "settings/soporte.h"
#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "support/reloj_prueba.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"
#include "update/motor/motor.h"
#include "update/transferencia/limpieza_partes.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

Entrada entrada(const QString& ruta) {
    Entrada resultado;
    resultado.ruta = ruta;
    resultado.remota = ruta;
    return resultado;
}

TEST(LimpiezaPartes, SoloLasPartesDeEntradasQueYaNoEstan) {
    // The suffix alone does not condemn a file: listado.part is itself an entry, so it stays, and
    // its own partial download is listado.part.part. The match is case-sensitive, which is why
    // copia.PART stays.
    const struct {
        QString archivo;
        bool queda;
    } casos[] = {
        {"viejo.pck.part", false},
        {"viejo.pck.part.sha256", false},
        {"viejo.pck.part.bloques", false},
        {"carpeta/honda/retirado.bin.part", false},
        {"a.bin.part", true},
        {"a.bin.part.sha256", true},
        {"a.bin.part.bloques", true},
        {"pack/b.pck.part", true},
        {"listado.part", true},
        {"listado.part.part", true},
        {"viejo.pck", true},
        {"notas.txt", true},
        {"copia.PART", true},
        {"launcher.cache", true},
    };
    CarpetaTemporal carpeta;
    CarpetaTemporal fuera;
    for (const auto& caso : casos)
        carpeta.escribir(caso.archivo, "x");
    // A link to a folder outside the data folder is not followed.
    fuera.escribir(QStringLiteral("ajeno.part"), "x");
    ASSERT_TRUE(QFile::link(fuera.ruta(), carpeta.ruta(QStringLiteral("enlace"))));

    // The doubled slash in pack//b.pck must still protect pack/b.pck.part, so paths have to be
    // compared in normalised form.
    borrarPartesHuerfanas(carpeta.ruta(),
                          {entrada(QStringLiteral("a.bin")), entrada(QStringLiteral("pack//b.pck")),
                           entrada(QStringLiteral("listado.part"))});

    for (const auto& caso : casos)
        EXPECT_EQ(carpeta.existe(caso.archivo), caso.queda) << caso.archivo.toStdString();
    EXPECT_TRUE(fuera.existe(QStringLiteral("ajeno.part")));
}

// The run cleans up only once it has succeeded: after a failure a part file may still be needed
// by the player's next attempt with another manifest.
TEST(LimpiezaPartes, AlFinalDeUnaActualizacionCorrectaYSoloEntonces) {
    const QByteArray bytes = "contenido";
    // The size field must equal the length of the body: "contenido" is 9 bytes.
    const QByteArray texto = "#version\t1\n" + sha256(bytes).toUtf8() + "\t9\t\ta.bin\n";
    for (const bool correcta : {true, false}) {
        SCOPED_TRACE(correcta ? "correcta" : "fallida");
        SoporteTemporal datos;
        ServidorGuion servidor;
        servidor.responder(Guion::completo(200, texto));
        // The manifest is answered first; this answer then serves every later request, however
        // many the run makes.
        servidor.responderSiempre(correcta ? Guion::completo(200, bytes) : Guion::completo(404));
        EstadoLauncher estado(Config{});
        estado.config.baseUrl = servidor.url().toString();
        RelojPrueba reloj;
        ServicioHttp http;
        MotorActualizacion motor(estado, reloj, http);
        const QString huerfana = datos.ruta(QStringLiteral("retirado.pck.part"));
        // The same file as huerfana, written through the parent folder. The manifest lists only
        // a.bin, so no entry claims it.
        datos.base().escribir(QStringLiteral("VELMORA/retirado.pck.part"), "x");

        esperarTarea(motor.actualizar(Reparar::no));

        EXPECT_EQ(estado.fallo, !correcta);
        EXPECT_EQ(QFile::exists(huerfana), !correcta);
    }
}

} // namespace
