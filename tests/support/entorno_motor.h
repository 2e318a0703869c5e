#pragma once

// The update engine as the launcher makes it, for the tests of one run: a fresh data folder, the
// state record, the test clock, the HTTP service and the engine over them, and a folder for the
// running launcher's executable.
//
//     EntornoMotor entorno;
//     entorno.apuntarA(servidor.url());
//     entorno.actualizar();
//     EXPECT_EQ(entorno.instalado("pack/root.pck"), contenido);
//
// A test's fixture derives from it to reach its members by name.

#include "carpeta_temporal.h"
#include "estado/estado.h"
#include "red/http.h"
#include "reloj_prueba.h"
#include "update/motor/motor.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

struct EntornoMotor {
    EntornoMotor() = default;
    EntornoMotor(const EntornoMotor&) = delete;
    EntornoMotor& operator=(const EntornoMotor&) = delete;

    /// The patch server the run fetches from (launcher.cfg's url).
    void apuntarA(const QUrl& servidor);
    /// One run, to its end.
    void actualizar(Reparar reparar = Reparar::no);

    /// Lays a file in the game's data folder, as an earlier install left it.
    QString instalar(const QString& ruta, const QByteArray& contenido);
    /// The installed file's bytes; empty when it cannot be read.
    QByteArray instalado(const QString& ruta) const;
    /// Writes the running launcher's executable, VELMORA in the app folder, and tells the
    /// self-update where it is.
    QString ponerLauncher(const QByteArray& contenido);

    SoporteTemporal soporte;
    /// The folder of the running launcher's executable.
    CarpetaTemporal app;
    EstadoLauncher estado{Config{}};
    RelojPrueba reloj;
    ServicioHttp http;
    MotorActualizacion motor{estado, reloj, http};
};
