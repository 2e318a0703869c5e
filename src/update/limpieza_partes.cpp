#include "update/limpieza_partes.h"

#include "update/archivo_parte.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

namespace {

const QString sufijoParte = QStringLiteral(".part");

/// The destination a part file or its note belongs to, relative to the data folder.
QString destinoDe(const QString& relativa) {
    const qsizetype fin = relativa.lastIndexOf(sufijoParte);
    return relativa.left(fin);
}

} // namespace

void borrarPartesHuerfanas(const QString& soporte, const QList<Entrada>& entradas) {
    QSet<QString> listadas;
    listadas.reserve(entradas.size());
    for (const Entrada& entrada : entradas)
        listadas.insert(QDir::cleanPath(entrada.ruta));

    const QDir raiz(soporte);
    const QString patron = QStringLiteral("*") + sufijoParte;
    // Symbolic links to folders are not followed: only what lies in the data folder itself.
    QDirIterator recorrido(soporte, {patron, notaDe(patron)},
                           QDir::Files | QDir::System | QDir::Hidden | QDir::CaseSensitive,
                           QDirIterator::Subdirectories);
    while (recorrido.hasNext()) {
        const QString archivo = recorrido.next();
        const QString relativa = raiz.relativeFilePath(archivo);
        if (listadas.contains(relativa) || listadas.contains(destinoDe(relativa)))
            continue;
        QFile::remove(archivo);
    }
}
