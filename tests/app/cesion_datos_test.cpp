// A self-replacement hands the data folder's lock to the new instance and takes it back when it
// refuses that instance.

#include "app/bloqueo_datos.h"
#include "base/error.h"
#include "red/http.h"
#include "support/carpeta_temporal.h"
#include "support/reloj_prueba.h"
#include "update/motor/motor.h"

#include <gtest/gtest.h>

namespace {

// Members are built in this order and later ones use earlier ones: motor gets estado, reloj and
// http, and bloqueo locks a folder inside base. Destruction runs backwards, so the lock goes
// before the temporary folder.
class CesionDatos : public testing::Test {
protected:
    CarpetaTemporal base;
    const QString carpeta = base.ruta(QStringLiteral("VELMORA"));
    EstadoLauncher estado{Config{}};
    RelojPrueba reloj;
    ServicioHttp http;
    MotorActualizacion motor{estado, reloj, http};
    BloqueoDatos bloqueo{carpeta};
};

TEST_F(CesionDatos, LaNuevaInstanciaTomaLaCarpetaYElRechazoLaDevuelve) {
    ASSERT_FALSE(bloqueo.ocupado());
    bloqueo.cederAlReemplazar(motor);
    ASSERT_EQ(motor.autoactualizacion().cesiones.size(), 1);

    motor.autoactualizacion().cesiones[0].soltar();
    {
        // The inner scope ends nueva before retomar; if it still held the folder, taking it back
        // would fail as in the next test.
        const BloqueoDatos nueva(carpeta);
        EXPECT_FALSE(nueva.ocupado()) << "the new instance would find the folder held";
    }
    motor.autoactualizacion().cesiones[0].retomar();

    const BloqueoDatos otra(carpeta);
    EXPECT_TRUE(otra.ocupado()) << "the folder was not taken back";
}

TEST_F(CesionDatos, SiOtroLaTomoEntretantoRetomarFalla) {
    bloqueo.cederAlReemplazar(motor);
    motor.autoactualizacion().cesiones[0].soltar();
    // Stays alive through retomar, so the folder is still held and the call must throw, with the
    // same message as for any occupied folder.
    const BloqueoDatos intruso(carpeta);
    ASSERT_FALSE(intruso.ocupado());

    try {
        motor.autoactualizacion().cesiones[0].retomar();
        ADD_FAILURE() << "no failure";
    } catch (const ErrorLauncher& error) {
        EXPECT_EQ(error.mensaje(), BloqueoDatos::mensajeOcupado(carpeta));
    }
}

} // namespace
