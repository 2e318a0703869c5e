#include "juego_en_marcha.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

JuegoEnMarcha::JuegoEnMarcha(const QString& programa) {
    QDir().mkpath(QFileInfo(programa).absolutePath());
    QFile::remove(programa);
    if (!QFile::copy(QStringLiteral(VELMORA_JUEGO_DEMO), programa)) {
        problema_ = QStringLiteral("cannot copy the demo game to ") + programa;
        return;
    }
    // A window of its own but no display to show it on.
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    proceso_.setProcessEnvironment(entorno);
    proceso_.setStandardOutputFile(QProcess::nullDevice());
    proceso_.setStandardErrorFile(QProcess::nullDevice());
    proceso_.start(programa, {QStringLiteral("--launcher"), QStringLiteral("prueba")});
    // Once started, the process runs the copy: the system names it as its executable.
    if (!proceso_.waitForStarted())
        problema_ = proceso_.errorString();
}

JuegoEnMarcha::~JuegoEnMarcha() {
    cerrar();
}

void JuegoEnMarcha::cerrar() {
    if (proceso_.state() == QProcess::NotRunning)
        return;
    proceso_.kill();
    proceso_.waitForFinished();
}
