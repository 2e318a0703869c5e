/*
 * Gives tests throwaway folders and a private data folder. Set-up problems are reported with
 * ADD_FAILURE, which marks the test as failed but lets it run on.
 */
#include "carpeta_temporal.h"

#include "settings/soporte.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

CarpetaTemporal::CarpetaTemporal() {
    if (!dir_.isValid())
        ADD_FAILURE() << "no temporary folder: " << dir_.errorString().toStdString();
}

QString CarpetaTemporal::ruta(const QString& relativa) const {
    return dir_.filePath(relativa);
}

QString CarpetaTemporal::escribir(const QString& relativa, const QByteArray& contenido) const {
    const QString destino = ruta(relativa);
    QDir().mkpath(QFileInfo(destino).absolutePath());
    QFile archivo(destino);
    // A short write counts as a failure too; the path is returned either way.
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(contenido) != contenido.size())
        ADD_FAILURE() << "cannot write " << destino.toStdString();
    return destino;
}

QByteArray CarpetaTemporal::leer(const QString& relativa) const {
    QFile archivo(ruta(relativa));
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

bool CarpetaTemporal::existe(const QString& relativa) const {
    return QFileInfo::exists(ruta(relativa));
}

SoporteTemporal::SoporteTemporal() : xdgAnterior_(qgetenv("XDG_DATA_HOME")) {
    // The variable must point at the temporary folder before calcularSoporte runs; its earlier
    // value was already saved in the initialiser list.
    qputenv("XDG_DATA_HOME", QFile::encodeName(base_.ruta()));
    if (!calcularSoporte())
        ADD_FAILURE() << "no data folder";
}

SoporteTemporal::~SoporteTemporal() {
    qputenv("XDG_DATA_HOME", xdgAnterior_);
}

QString SoporteTemporal::ruta(const QString& relativa) const {
    return soporte() + u'/' + relativa;
}
