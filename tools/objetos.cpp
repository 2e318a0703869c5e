/*
 * Keeps a patch server's folder of objects named by hash, together with a dated record of each
 * manifest published there. Publishing puts each entry's file at its remote path, by hard link or
 * by copy, and skips what is already present. Pruning reads the newest records, gathers the remote
 * paths they list and deletes the other objects. The records on disk are the only state the two
 * sides share, so a release has to be recorded before a pruning, or its objects count as unused.
 */
#include "objetos.h"

#include "base/error.h"
#include "base/plataforma.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cerrno>

namespace {

const QString carpetaObjetos = QStringLiteral("objetos");
const QString carpetaPublicaciones = QStringLiteral("publicaciones");

[[noreturn]] void fallar(const QString& que, const QString& archivo, const QString& razon) {
    throw ErrorLauncher(QStringLiteral("no se pudo %1 %2: %3").arg(que, archivo, razon));
}

// Permissions belong to the file, not to its name: on a hard link this makes the file in the game
// folder read-only too.
void soloLectura(const QString& archivo) {
    QFile::setPermissions(archivo, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

// A copy is written under a hidden name and renamed once complete: a server never offers half
// an object under its final name.
void copiar(const QString& origen, const QString& objeto) {
    // "objetos/ab/abcd" is first written as "objetos/ab/.abcd.tmp". Being in the same folder keeps
    // the rename within one file system.
    const QString temporal = QFileInfo(objeto).dir().filePath(u'.' + QFileInfo(objeto).fileName() +
                                                              QStringLiteral(".tmp"));
    // QFile::copy refuses to overwrite, so a leftover of an interrupted run has to go first.
    QFile::remove(temporal);
    QFile fuente(origen);
    if (!fuente.copy(temporal))
        fallar(QStringLiteral("copiar"), origen, fuente.errorString());
    soloLectura(temporal);
    if (const int numero = renombrar(temporal, objeto)) {
        QFile::remove(temporal);
        fallar(QStringLiteral("publicar"), objeto, descripcionErrno(numero));
    }
}

// True when the object was written, false when it was already there.
bool publicar(const QString& origen, const QString& objeto, qint64 size) {
    const QFileInfo presente(objeto);
    // Only the size is compared, the content is not hashed again. An object of another size, such
    // as a truncated one, is deleted and replaced.
    if (presente.isFile() && presente.size() == size)
        return false;
    if (presente.exists() && !QFile::remove(objeto))
        fallar(QStringLiteral("reemplazar"), objeto, QStringLiteral("no se puede borrar"));
    crearCarpeta(presente.path());
    // A link costs no space and appears complete at once. EEXIST means that the object turned up
    // after the check above, and it counts as already present; any other error, such as a
    // different file system, falls back to copying.
    const int enlace = enlazar(origen, objeto);
    if (enlace == 0)
        soloLectura(objeto);
    else if (enlace == EEXIST)
        return false;
    else
        copiar(origen, objeto);
    return true;
}

// Record names are UTC times to the millisecond, so that sorting them by name sorts them by age.
QStringList publicacionesDeMasNuevaAMasVieja(const QString& carpetaServidor) {
    QStringList nombres = QDir(QDir(carpetaServidor).filePath(carpetaPublicaciones))
                              .entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    std::reverse(nombres.begin(), nombres.end());
    return nombres;
}

QSet<QString> objetosListados(const QString& carpetaServidor, const QStringList& publicaciones) {
    const QDir registro(QDir(carpetaServidor).filePath(carpetaPublicaciones));
    QSet<QString> listados;
    for (const QString& nombre : publicaciones) {
        QFile archivo(registro.filePath(nombre));
        // An unreadable record must stop the pruning: passing over it would make that release's
        // objects look unused.
        if (!archivo.open(QIODevice::ReadOnly))
            fallar(QStringLiteral("leer"), archivo.fileName(), archivo.errorString());
        const Manifiesto manifiesto = leerManifiesto(QString::fromUtf8(archivo.readAll()));
        for (const Entrada& entrada : manifiesto.entradas)
            listados.insert(entrada.remota);
    }
    return listados;
}

// An object's companions (a control file "<hash>.zsync", say) share its fate.
QString objetoDe(const QString& relativa) {
    // Cuts at the first dot of the file name: "objetos/ab/abcd.zsync" gives "objetos/ab/abcd". A
    // leftover ".abcd.tmp" gives "objetos/ab/", which is no object's path, so pruning removes it.
    const qsizetype punto = relativa.indexOf(u'.', relativa.lastIndexOf(u'/') + 1);
    return punto < 0 ? relativa : relativa.left(punto);
}

} // namespace

QString rutaObjeto(const QString& hash) {
    return carpetaObjetos + u'/' + hash.left(2) + u'/' + hash;
}

int publicarObjetos(const QString& carpetaJuego, const QString& carpetaServidor,
                    const QList<Entrada>& entradas) {
    const QDir juego(carpetaJuego);
    const QDir servidor(carpetaServidor);
    int escritos = 0;
    for (const Entrada& entrada : entradas) {
        // Entries of equal content share a remote path: the first writes the object, the second
        // finds it there and is not counted.
        if (publicar(juego.filePath(entrada.ruta), servidor.filePath(entrada.remota), entrada.size))
            ++escritos;
    }
    return escritos;
}

void registrarPublicacion(const QString& carpetaServidor, const QString& manifiesto) {
    const QDir registro(QDir(carpetaServidor).filePath(carpetaPublicaciones));
    crearCarpeta(registro.path());
    const QString momento =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    QString nombre = momento + QStringLiteral(".txt");
    // Two releases within the same millisecond would share a name; the suffix keeps the second
    // from replacing the first.
    for (int n = 1; registro.exists(nombre); ++n)
        nombre = momento + u'-' + QString::number(n) + QStringLiteral(".txt");
    QSaveFile archivo(registro.filePath(nombre));
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(manifiesto.toUtf8()) < 0 ||
        !archivo.commit())
        fallar(QStringLiteral("escribir"), archivo.fileName(), archivo.errorString());
}

int podarObjetos(const QString& carpetaServidor, int conservar) {
    const QStringList publicaciones = publicacionesDeMasNuevaAMasVieja(carpetaServidor);
    // conservar must be at least 1: with 0 no object would be protected. With 5 records and
    // conservar 2, the first two protect their objects and the other three are deleted at the end.
    // All the reading happens before the first deletion.
    const QSet<QString> vivos = objetosListados(carpetaServidor, publicaciones.mid(0, conservar));

    const QDir servidor(carpetaServidor);
    int borrados = 0;
    QDirIterator recorrido(servidor.filePath(carpetaObjetos), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
    while (recorrido.hasNext()) {
        const QString archivo = recorrido.next();
        const QString relativa = servidor.relativeFilePath(archivo);
        if (vivos.contains(objetoDe(relativa)))
            continue;
        if (!QFile::remove(archivo))
            fallar(QStringLiteral("borrar"), archivo, QStringLiteral("no se puede borrar"));
        // Companion files and leftovers are deleted but not counted.
        if (objetoDe(relativa) == relativa)
            ++borrados;
    }
    const QDir registro(servidor.filePath(carpetaPublicaciones));
    // Old records go last, so when deleting an object fails they are still there for the next run.
    for (const QString& vieja : publicaciones.mid(conservar))
        QFile::remove(registro.filePath(vieja));
    return borrados;
}
