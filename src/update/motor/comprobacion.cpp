#include "update/integridad/hashes_adelantados.h"
#include "update/motor/motor.h"

#include <QThreadPool>

namespace {

// How far past the reported entry the check looks for files to hash: bounds the marks it keeps.
constexpr qsizetype distanciaMaxima = 4096;

} // namespace

/// What the check knows ahead of its turn: the hashes under way and the marks already taken.
struct MotorActualizacion::Adelanto {
    HashesAdelantados hashes{2 * QThreadPool::globalInstance()->maxThreadCount()};
    QHash<qsizetype, MarcaArchivo> marcas;
    qsizetype siguiente = 0;
    LectorMarcas lector;
};

QCoro::Task<QList<Entrada>> MotorActualizacion::comprobar(QList<Entrada> entradas) {
    QList<Entrada> pendientes;
    const qsizetype n = entradas.size();
    const QString total = QString::number(n);
    Adelanto adelanto;
    LectorMarcas lector;
    for (qsizetype i = 0; i < n; ++i) {
        const Entrada& entrada = entradas.at(i);
        estado_.ponerEstado(QStringLiteral("Comprobando archivos…"),
                            QString::number(i + 1) + u'/' + total + QStringLiteral("  ") +
                                entrada.ruta,
                            (i + 1) * 100 / n);
        const QString archivo = archivoComprobado(entrada);
        const auto vista = adelanto.marcas.constFind(i);
        const MarcaArchivo marca =
            vista != adelanto.marcas.cend() ? adelanto.marcas.take(i) : lector.marca(archivo);
        if (!marca.existe()) {
            pendientes.append(entrada);
            continue;
        }
        if (entrada.soloSiFalta)
            continue;
        std::optional<QString> hash;
        if (!adelanto.hashes.pedido(i))
            hash = hashConocido(entrada.ruta, marca);
        if (!hash) {
            adelantar(entradas, i, marca, adelanto);
            hash = co_await hashDeTurno(entrada.ruta, archivo, i, adelanto);
        }
        if (*hash != entrada.hash)
            pendientes.append(entrada);
    }
    co_return pendientes;
}

// Starts the entry's own hash, then those of the next files the cache does not answer, while the
// window has room.
void MotorActualizacion::adelantar(const QList<Entrada>& entradas, qsizetype actual,
                                   const MarcaArchivo& marca, Adelanto& adelanto) const {
    if (!adelanto.hashes.pedido(actual))
        adelanto.hashes.pedir(actual, archivoComprobado(entradas.at(actual)), marca);
    qsizetype j = std::max(adelanto.siguiente, actual + 1);
    for (; j < entradas.size() && j - actual < distanciaMaxima && !adelanto.hashes.lleno(); ++j) {
        const Entrada& entrada = entradas.at(j);
        const QString archivo = archivoComprobado(entrada);
        const MarcaArchivo vista = adelanto.lector.marca(archivo);
        adelanto.marcas.insert(j, vista);
        if (vista.existe() && !entrada.soloSiFalta && !hashConocido(entrada.ruta, vista))
            adelanto.hashes.pedir(j, archivo, vista);
    }
    adelanto.siguiente = j;
}

// A file that changed while its hash waited in the window is hashed again, so the result is
// the file's at its turn.
QCoro::Task<QString> MotorActualizacion::hashDeTurno(QString ruta, QString archivo,
                                                     qsizetype indice, Adelanto& adelanto) {
    const HashAdelantado adelantado = co_await adelanto.hashes.recoger(indice);
    const MarcaArchivo ahora = marcaArchivo(archivo);
    if (ahora != adelantado.marca)
        co_return co_await hashCalculado(ruta, archivo, ahora);
    anotarCache(ruta, {adelantado.marca.size, adelantado.marca.tiempo, adelantado.hash.hash});
    co_return adelantado.hash.hash;
}

QString MotorActualizacion::archivoComprobado(const Entrada& entrada) const {
    if (esLauncher(entrada) && !ejecutableLauncher.isEmpty())
        return ejecutableLauncher;
    return rutaLocal(entrada.ruta);
}
