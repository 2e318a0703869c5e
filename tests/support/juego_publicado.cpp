/*
 * Publishes a set of files behind nginx and runs launcher processes against it. The constructor
 * lays the files in the document root before the manifest tool reads that folder; listo_ turns
 * true only after both steps, and otherwise problema_ holds the output of the one that failed.
 * Each run shares the same data and state folders, so a later run finds what an earlier one
 * installed.
 */
#include "juego_publicado.h"

#include <QProcess>

namespace {

constexpr int tiempoMaximo = 90'000;

} // namespace

JuegoPublicado::JuegoPublicado(const QString& herramientaManifiesto, Archivos archivos)
    : archivos_(std::move(archivos)) {
    if (!nginx_.enMarcha()) {
        problema_ = QString::fromUtf8(nginx_.registro());
        return;
    }
    for (const auto& [ruta, contenido] : archivos_)
        nginx_.raiz().escribir(ruta, contenido);
    QProcess herramienta;
    herramienta.start(herramientaManifiesto,
                      {QStringLiteral("--version"), QStringLiteral("7.1"), nginx_.raiz().ruta(),
                       nginx_.raiz().ruta(QStringLiteral("manifest_mac.txt"))});
    if (!herramienta.waitForFinished(tiempoMaximo) || herramienta.exitCode() != 0) {
        problema_ = QString::fromUtf8(herramienta.readAllStandardError());
        return;
    }
    listo_ = true;
}

QByteArray JuegoPublicado::configuracion(const QByteArray& extra) const {
    return "url = " + nginx_.url().toEncoded() + "\n" + extra;
}

QString JuegoPublicado::instalado(const QString& ruta) const {
    return datos_.ruta(QStringLiteral("VELMORA/") + ruta);
}

Ejecucion JuegoPublicado::ejecutar(const QString& programa, const QStringList& argumentos) const {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("XDG_DATA_HOME"), datos_.ruta());
    entorno.insert(QStringLiteral("XDG_STATE_HOME"), estado_.ruta());
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess proceso;
    proceso.setProcessEnvironment(entorno);
    proceso.start(programa, argumentos);
    Ejecucion ejecucion;
    // On a timeout codigo keeps its -1, as it does after a crash, and the second wait lets the
    // killed process end before its output is read. Whatever it had printed by then is still
    // returned.
    if (!proceso.waitForFinished(tiempoMaximo)) {
        proceso.kill();
        proceso.waitForFinished();
    } else if (proceso.exitStatus() == QProcess::NormalExit) {
        ejecucion.codigo = proceso.exitCode();
    }
    ejecucion.lineas =
        QString::fromUtf8(proceso.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ejecucion.error = QString::fromUtf8(proceso.readAllStandardError());
    return ejecucion;
}
