/*
 * Deletes leftover part files below the data folder, recognised by the end of their names and kept
 * while the manifest lists them or the file they belong to. A marker file carries the need for
 * this from one run to the next: anotarPartes creates it, and limpiarPartesAnotadas walks the tree
 * only while it exists, then removes it. anotarPartes therefore has to run before the download
 * whose leftovers are to be found.
 */
#include "update/transferencia/limpieza_partes.h"

#include "base/plataforma.h"
#include "update/transferencia/archivo_parte.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Built by naming the part of an empty path, so they follow parteDe, notaDe and diarioDe, and
// encoded once because the walk compares raw file names.
const QByteArray sufijoParte = QFile::encodeName(parteDe(QString()));
const QByteArray sufijoNota = QFile::encodeName(notaDe(parteDe(QString())));
const QByteArray sufijoDiario = QFile::encodeName(diarioDe(parteDe(QString())));

QString marcador(const QString& soporte) {
    return soporte + QStringLiteral("/launcher.partes");
}

/// The walk runs after every successful update over the whole game: it reads folder entries
/// with their types and never stats a file, so it costs a fraction of the check phase.
class Recorrido {
public:
    Recorrido(const QString& soporte, const QList<Entrada>& entradas)
        : raiz_(QFile::encodeName(QDir::cleanPath(soporte)) + '/') {
        listadas_.reserve(entradas.size());
        for (const Entrada& entrada : entradas)
            listadas_.insert(QDir::cleanPath(entrada.ruta));
    }

    void recorrer(const QByteArray& carpeta) {
        // Symbolic links are never followed: only what lies in the data folder itself.
        recorrerCarpeta(carpeta, [&](const QByteArray& nombre, TipoEntrada tipo) {
            const QByteArray ruta = carpeta + '/' + nombre;
            if (tipo == TipoEntrada::carpeta)
                recorrer(ruta);
            else if (nombre.endsWith(sufijoParte) || nombre.endsWith(sufijoNota) ||
                     nombre.endsWith(sufijoDiario))
                considerar(ruta);
        });
    }

private:
    // Keeps the file if it is listed itself or if the path before its last part suffix is:
    // pack/root.pck.part stays while pack/root.pck is listed.
    void considerar(const QByteArray& ruta) {
        const QString relativa = QFile::decodeName(ruta.mid(raiz_.size()));
        const QString destino = relativa.left(relativa.lastIndexOf(parteDe(QString())));
        if (listadas_.contains(relativa) || listadas_.contains(destino))
            return;
        borrarArchivo(ruta);
    }

    // Ends in a slash, so cutting its length off a path leaves no leading one and the lookup in
    // listadas_ can match.
    const QByteArray raiz_;
    QSet<QString> listadas_;
};

} // namespace

void borrarPartesHuerfanas(const QString& soporte, const QList<Entrada>& entradas) {
    Recorrido recorrido(soporte, entradas);
    recorrido.recorrer(QFile::encodeName(QDir::cleanPath(soporte)));
}

void anotarPartes(const QString& soporte) {
    const QString archivo = marcador(soporte);
    if (QFileInfo::exists(archivo))
        return;
    QFile nuevo(archivo);
    nuevo.open(QIODevice::WriteOnly);
}

void limpiarPartesAnotadas(const QString& soporte, const QList<Entrada>& entradas) {
    const QString archivo = marcador(soporte);
    if (!QFileInfo::exists(archivo))
        return;
    borrarPartesHuerfanas(soporte, entradas);
    // Removed only after the walk, so an interrupted one is repeated next time.
    QFile::remove(archivo);
}
