#include "update/error.h"
#include "update/motor.h"
#include "update/plataforma_archivos.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>

namespace {

constexpr qint64 tamBloque = 1 << 20;

// QFile::copy reports every failure as an unknown error; copying by hand keeps the description
// of the step that failed (opening either side, reading, writing).
void copiar(const QString& origen, const QString& destino) {
    QFile entrada(origen);
    if (!entrada.open(QIODevice::ReadOnly))
        throw ErrorPlataforma(entrada.errorString());
    QFile salida(destino);
    if (!salida.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ErrorPlataforma(salida.errorString());
    QByteArray bloque(tamBloque, Qt::Uninitialized);
    for (;;) {
        const qint64 leidos = entrada.read(bloque.data(), tamBloque);
        if (leidos < 0)
            throw ErrorPlataforma(entrada.errorString());
        if (leidos == 0)
            break;
        if (salida.write(bloque.constData(), leidos) != leidos)
            throw ErrorPlataforma(salida.errorString());
    }
    if (!salida.flush())
        throw ErrorPlataforma(salida.errorString());
}

void permitirEjecucion(const QString& archivo) {
    QFile staging(archivo);
    const auto modo0755 = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther;
    if (!staging.setPermissions(modo0755))
        throw ErrorPlataforma(staging.errorString());
}

// rename(2) puts the new file in place in one step on the same file system: the executable is
// never missing or half-written.
void ponerEnLugar(const QString& staging, const QString& ejecutable) {
    if (std::rename(QFile::encodeName(staging).constData(),
                    QFile::encodeName(ejecutable).constData()) != 0)
        throw ErrorPlataforma(descripcionErrno(errno));
}

} // namespace

void MotorActualizacion::reemplazarLauncher(const QString& nuevo) {
    if (ejecutableLauncher.isEmpty())
        throw ErrorLauncher(QStringLiteral("no se encuentra el launcher"));
    const QString ejecutable = ejecutableLauncher;
    const QString staging = QFileInfo(ejecutable).path() + QStringLiteral("/.nuevo");
    QFile::remove(staging);
    copiar(nuevo, staging);
    permitirEjecucion(staging);
    quitarCuarentena(staging);
    ponerEnLugar(staging, ejecutable);

    // Whether the new instance starts or not, this one ends: the executable on disk is new.
    iniciarProceso(ejecutable, QCoreApplication::arguments().mid(1));
    QMetaObject::invokeMethod(this, &MotorActualizacion::reemplazado, Qt::QueuedConnection);
}

QString MotorActualizacion::defectoEjecutableLauncher() {
    return QCoreApplication::applicationFilePath();
}

bool MotorActualizacion::defectoIniciarProceso(const QString& programa,
                                               const QStringList& argumentos) {
    return QProcess::startDetached(programa, argumentos);
}
