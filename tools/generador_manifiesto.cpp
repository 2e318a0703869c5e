/*
 * Turns a folder into the sorted list of entries that a manifest is written from. The request's
 * texts are checked first, then the tree is walked and each relative path vetted, the files are
 * hashed in parallel, and the results are joined with their paths into entries. A last pass
 * compares the entries with each other for paths that share a destination key. Any problem is
 * thrown as ErrorLauncher, so a caller gets either the complete list or nothing; no state outlives
 * a call and nothing is written to disk.
 */
#include "generador_manifiesto.h"

#include "base/error.h"
#include "base/plataforma.h"
#include "objetos.h"
#include "update/integridad/hash_archivo.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QtConcurrent>

#include <algorithm>
#include <fnmatch.h>

namespace {

[[noreturn]] void noAdmitido(const QString& que, const QString& texto) {
    throw ErrorLauncher(QStringLiteral("%1 no admitido en un manifiesto: %2").arg(que, texto));
}

// The launcher refuses a manifest with ".." or a control character anywhere in a path (tabs
// and line breaks would split the line besides): such a path cannot be published.
void comprobarTexto(const QString& texto, const QString& que) {
    // The two dots are matched anywhere, not only as a whole path component: "notas..txt" is
    // refused as well.
    if (texto.contains(QStringLiteral("..")) || rutaConControl(texto))
        noAdmitido(que, texto);
}

// Files of one name on a disk that ignores case are one file to the launcher: with different
// contents the manifest would be refused.
void comprobarDestinos(const QList<Entrada>& entradas) {
    // Holds pointers into entradas, which is neither changed nor copied while the table lives.
    QHash<QString, const Entrada*> vistas;
    for (const Entrada& entrada : entradas) {
        // operator[] inserts a null pointer for a new key, and the reference lets the line below
        // fill it in. Later paths of the same key are compared with that first one; equal hash and
        // size pass, and both entries stay in the list.
        const Entrada*& primera = vistas[claveDestino(entrada.ruta)];
        if (primera && (primera->hash != entrada.hash || primera->size != entrada.size))
            throw ErrorLauncher(
                QStringLiteral("%1 y %2 son un mismo archivo para el launcher y difieren")
                    .arg(primera->ruta, entrada.ruta));
        if (!primera)
            primera = &entrada;
    }
}

/// A zsync control file beside the file it describes is published with it, not installed.
bool esControlZsync(const QString& ruta) {
    // 6 is the length of ".zsync". "a.bin.zsync" is skipped only while "a.bin" lies beside it;
    // without it, it is listed like any other file.
    return ruta.endsWith(QStringLiteral(".zsync")) && QFileInfo(ruta.chopped(6)).isFile();
}

// Qt's folder listing leaves out names that are not UTF-8, so such a file would be missing
// from the manifest without a word: every folder is read again as bytes.
void comprobarNombresUtf8(const QString& carpeta) {
    QStringList carpetas{carpeta};
    // The iterator does not return its starting folder, hence the list begins with it. Links are
    // not followed, as in the walk that collects the files.
    QDirIterator recorrido(carpeta,
                           QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
    while (recorrido.hasNext())
        carpetas.append(recorrido.next());
    for (const QString& una : carpetas) {
        recorrerCarpeta(QFile::encodeName(una), [&](const QByteArray& bytes, TipoEntrada) {
            // A new decoder for each name, because one that has met an error keeps reporting it.
            // The decoded name then serves only for the message.
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString nombre = utf8.decode(bytes);
            if (utf8.hasError())
                noAdmitido(QStringLiteral("nombre de archivo que no es UTF-8"),
                           QDir(carpeta).relativeFilePath(una + u'/' + nombre));
        });
    }
}

QStringList archivosDe(const PedidoManifiesto& pedido) {
    const QDir raiz(pedido.carpeta);
    if (!raiz.exists())
        throw ErrorLauncher(QStringLiteral("no existe la carpeta %1").arg(pedido.carpeta));
    comprobarNombresUtf8(raiz.absolutePath());
    // Made absolute because the walk yields absolute paths. Without an exclusion it stays empty
    // and equals none of them.
    const QString excluido =
        pedido.excluido.isEmpty() ? QString() : QFileInfo(pedido.excluido).absoluteFilePath();
    QStringList rutas;
    QDirIterator recorrido(raiz.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
    while (recorrido.hasNext()) {
        const QString absoluta = recorrido.next();
        if (absoluta == excluido || !recorrido.fileInfo().isFile() || esControlZsync(absoluta))
            continue;
        const QString relativa = raiz.relativeFilePath(absoluta);
        comprobarTexto(relativa, QStringLiteral("nombre de archivo"));
        if (esArchivoDelLauncher(relativa))
            noAdmitido(QStringLiteral("nombre reservado por el launcher"), relativa);
        rutas.append(relativa);
    }
    if (rutas.isEmpty())
        throw ErrorLauncher(
            QStringLiteral("la carpeta %1 no contiene archivos").arg(pedido.carpeta));
    // Folder listings come in no fixed order; sorting gives the same manifest for the same files.
    std::sort(rutas.begin(), rutas.end());
    return rutas;
}

bool esSoloSiFalta(const PedidoManifiesto& pedido, const QString& ruta) {
    const QByteArray nombre = ruta.toUtf8();
    return std::any_of(
        pedido.soloSiFalta.cbegin(), pedido.soloSiFalta.cend(), [&nombre](const QString& patron) {
            return ::fnmatch(patron.toUtf8().constData(), nombre.constData(), 0) == 0;
        });
}

QString prefijo(const PedidoManifiesto& pedido) {
    // "/parches//" becomes "parches/", while "/" becomes empty and adds nothing, so remote paths
    // never start with a slash because of the prefix.
    QString limpio = pedido.prefijoRemoto;
    while (limpio.startsWith(u'/'))
        limpio.remove(0, 1);
    while (limpio.endsWith(u'/'))
        limpio.chop(1);
    comprobarTexto(limpio, QStringLiteral("prefijo remoto"));
    return limpio.isEmpty() ? limpio : limpio + u'/';
}

} // namespace

QList<Entrada> generarEntradas(const PedidoManifiesto& pedido) {
    comprobarTexto(pedido.version, QStringLiteral("versión"));
    const QString remoto = prefijo(pedido);
    const QStringList rutas = archivosDe(pedido);
    const QDir raiz(pedido.carpeta);
    // blockingMapped returns results in input order, so hashes[i] belongs to rutas[i] below. It
    // also waits for all the work, which lets the lambda hold raiz by reference.
    const QList<HashArchivo> hashes = QtConcurrent::blockingMapped(
        rutas, [&raiz](const QString& ruta) { return hashArchivo(raiz.filePath(ruta)); });

    QList<Entrada> entradas;
    entradas.reserve(rutas.size());
    for (qsizetype i = 0; i < rutas.size(); ++i) {
        const QString& ruta = rutas[i];
        const HashArchivo& hash = hashes[i];
        // Read failures come back as values from the worker threads and are raised here, naming
        // the first failed file in path order.
        if (hash.lectura != Lectura::completa)
            throw ErrorLauncher(
                QStringLiteral("no se pudo leer %1: %2").arg(ruta, descripcionErrno(hash.numero)));
        // In object mode files of equal content get the same remote path, and the prefix is not
        // used.
        const QString remota = pedido.objetos ? rutaObjeto(hash.hash) : remoto + ruta;
        entradas.append({hash.hash, hash.bytes, esSoloSiFalta(pedido, ruta), ruta, remota});
    }
    comprobarDestinos(entradas);
    return entradas;
}
