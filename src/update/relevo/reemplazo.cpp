#include "base/error.h"
#include "base/plataforma.h"
#include "update/relevo/autoactualizacion.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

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

// A rename puts a file in place in one step on the same file system: the executable is never
// missing or half-written.
void ponerEnLugar(const QString& origen, const QString& destino) {
    if (const int numero = renombrar(origen, destino))
        throw ErrorPlataforma(descripcionErrno(numero));
}

// A second name for the running executable keeps its bytes and mode exactly, without a copy.
// Where the file system has no hard links, a copy with the same mode stands in.
void conservarAnterior(const QString& ejecutable, const QString& anterior) {
    QFile::remove(anterior);
    const int error = enlazar(ejecutable, anterior);
    if (error == 0)
        return;
    if ((error != EPERM && error != EOPNOTSUPP && error != EMLINK) ||
        !QFileInfo(ejecutable).isFile())
        throw ErrorPlataforma(descripcionErrno(error));
    copiar(ejecutable, anterior);
    if (const int numero = copiarPermisos(ejecutable, anterior))
        throw ErrorPlataforma(descripcionErrno(numero));
}

QString hermano(const QString& ejecutable, QLatin1StringView nombre) {
    return QFileInfo(ejecutable).path() + u'/' + nombre;
}

} // namespace

void Autoactualizacion::reemplazarLauncher(const QString& nuevo) {
    if (ejecutableLauncher.isEmpty())
        throw ErrorLauncher(QStringLiteral("no se encuentra el launcher"));
    const QString ejecutable = ejecutableLauncher;
    // Asked first, so that the reason a player's launcher folder refuses writes is the
    // system's own (a read-only volume, no permission), not a later step's.
    if (const int numero = permiteEscribir(QFileInfo(ejecutable).path()))
        throw ErrorPlataforma(descripcionErrno(numero));
    const QString staging = hermano(ejecutable, QLatin1StringView(".nuevo"));
    QFile::remove(staging);
    copiar(nuevo, staging);
    permitirEjecucion(staging);
    quitarCuarentena(staging);
    const QString anterior = archivoAnterior();
    conservarAnterior(ejecutable, anterior);
    try {
        ponerEnLugar(staging, ejecutable);
    } catch (const ErrorPlataforma&) {
        QFile::remove(anterior);
        throw;
    }
}

QString Autoactualizacion::archivoAnterior() const {
    return hermano(ejecutableLauncher, QLatin1StringView(".anterior"));
}

void Autoactualizacion::restaurarLauncher() {
    ponerEnLugar(archivoAnterior(), ejecutableLauncher);
}

void Autoactualizacion::descartarAnterior() {
    if (!ejecutableLauncher.isEmpty())
        QFile::remove(archivoAnterior());
}

QString Autoactualizacion::defectoEjecutableLauncher() {
    return QCoreApplication::applicationFilePath();
}
