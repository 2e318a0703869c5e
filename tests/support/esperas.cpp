/*
 * Lets tests wait on the event loop, either by emptying its queue once or by polling a condition
 * up to a limit.
 */
#include "esperas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

void procesarPendientes() {
    // Sent explicitly because processEvents() leaves deleteLater() objects undeleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool esperarHasta(const std::function<bool()>& condicion, std::chrono::milliseconds limite) {
    if (condicion())
        return true;
    QElapsedTimer reloj;
    reloj.start();
    QEventLoop bucle;
    QTimer latido;
    latido.setInterval(2);
    QObject::connect(&latido, &QTimer::timeout, &bucle, [&] {
        if (condicion() || reloj.elapsed() > limite.count())
            bucle.quit();
    });
    latido.start();
    bucle.exec();
    return condicion();
}
