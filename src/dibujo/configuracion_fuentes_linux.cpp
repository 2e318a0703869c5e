#include "dibujo/configuracion_fuentes.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <fontconfig/fontconfig.h>

namespace {

QFuture<void>& carga() {
    static QFuture<void> futuro;
    return futuro;
}

} // namespace

void adelantarConfiguracionFuentes() {
    // Qt's font database starts by the same call, which then finds the configuration loaded.
    carga() = QtConcurrent::run([] { FcInit(); });
}

void esperarConfiguracionFuentes() {
    carga().waitForFinished();
}
