#include "update/motor.h"

#include <QCoreApplication>

// Stand-in until the self-replacement code lands on this branch; delete this file then.
QString MotorActualizacion::defectoEjecutableLauncher() {
    return QCoreApplication::applicationFilePath();
}
