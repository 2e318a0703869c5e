#pragma once

#include "app/registro.h"

#include <QObject>
#include <QString>

struct NucleoLauncher;

/// What the launcher tells the support log: its version, how it was started and the settings in
/// use, then every change of the status line (with its detail, so a failure comes with its
/// cause) and every attempt and wait of the update engine.
class Bitacora : public QObject {
    Q_OBJECT

public:
    /// modo names how the launcher was started ("ventana", "--actualizar", …).
    Bitacora(Registro& registro, NucleoLauncher& nucleo, const QString& modo);

private:
    void alRedibujar();

    Registro& registro_;
    NucleoLauncher& nucleo_;
    QString ultimoEstado_;
};

/// The settings line of the log: every setting in force. URLs lose any user name and password
/// they carry.
QString textoAjustes(const NucleoLauncher& nucleo);
