/*
 * Runs an X server as a child process for the object's lifetime and learns its display number from
 * the line the server writes to standard output.
 */
#include "xvfb.h"

Xvfb::Xvfb() {
    proceso_.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
    if (!proceso_.waitForStarted(10000))
        return;
    // Ends at a full line, or when a wait fails.
    while (!proceso_.canReadLine() && proceso_.waitForReadyRead(10000)) {
    }
    const QByteArray numero = proceso_.readLine().trimmed();
    if (!numero.isEmpty())
        pantalla_ = QStringLiteral(":") + QString::fromLatin1(numero);
}

Xvfb::~Xvfb() {
    proceso_.terminate();
    proceso_.waitForFinished(5000);
}
