#include "update/transferencia/archivo_parte.h"

#include "base/error.h"
#include "base/hex.h"
#include "base/plataforma.h"
#include "base/resumen.h"

#include <QFile>

namespace {

// A hash is 64 characters; anything longer is not a note of ours.
constexpr qint64 largoMaximoNota = 128;

// The attribute holds the digest's 32 bytes, small enough for ext4 to keep in the inode itself;
// the note (and attributes written before) hold its hexadecimal text.
constexpr qsizetype largoDigesto = Resumen::largoDe(Resumen::Algoritmo::sha256);

QByteArray leerVersion(const QString& parte) {
    if (std::optional<QByteArray> atributo = leerAtributo(parte, atributoVersion, largoMaximoNota))
        return atributo->size() == largoDigesto ? hex(*atributo).toUtf8() : *std::move(atributo);
    // Where the file system keeps no attributes, and what earlier launchers left.
    QFile nota(notaDe(parte));
    if (!nota.open(QIODevice::ReadOnly))
        return {};
    return nota.read(largoMaximoNota);
}

} // namespace

const char atributoVersion[] = "user.velmora.sha256";

int ArchivoParte::abrir(const QString& ruta, Apertura apertura) {
    return archivo_.abrir(ruta, apertura == Apertura::nueva ? ArchivoAbierto::Apertura::nueva
                                                            : ArchivoAbierto::Apertura::alFinal);
}

int ArchivoParte::escribir(QByteArrayView datos) {
    return archivo_.escribir(datos);
}

void ArchivoParte::cerrar() {
    archivo_.cerrar();
}

QString parteDe(const QString& destino) {
    return destino + QStringLiteral(".part");
}

QString notaDe(const QString& parte) {
    return parte + QStringLiteral(".sha256");
}

QString diarioDe(const QString& parte) {
    return parte + QStringLiteral(".bloques");
}

qint64 bytesAprovechables(const QString& parte, const Entrada& entrada) {
    return bytesAprovechables(parte, entrada, marcaArchivo(parte));
}

qint64 bytesAprovechables(const QString& parte, const Entrada& entrada, const MarcaArchivo& marca) {
    if (!marca.existe() || marca.size > entrada.size)
        return 0;
    const QByteArray nota = leerVersion(parte);
    if (nota == entrada.hash.toUtf8())
        return marca.size;
    // Without a note only a complete file is worth reading: its digest tells.
    return nota.isEmpty() && marca.size == entrada.size ? marca.size : 0;
}

void descartarParte(const QString& parte) {
    QFile::remove(parte);
    QFile::remove(notaDe(parte));
}

ArchivoParte empezarParte(const QString& parte, const Entrada& entrada) {
    // The old bytes go before the new version is named: a crash in between leaves an empty part
    // file, never old bytes under the new name. An empty entry is then complete, and the move
    // has its file to move.
    ArchivoParte escritura;
    if (const int numero = escritura.abrir(parte, ArchivoParte::Apertura::nueva))
        throw ErrorLocal(QStringLiteral("No se pudo escribir"), parte, numero);
    if (!nombraVersion(entrada.size))
        return escritura;
    const QByteArray version = entrada.hash.toUtf8();
    if (escritura.archivo().ponerAtributo(atributoVersion, QByteArray::fromHex(version)) == 0)
        return escritura;
    const QString nota = notaDe(parte);
    ArchivoParte escrituraNota;
    int numero = escrituraNota.abrir(nota, ArchivoParte::Apertura::nueva);
    if (numero == 0)
        numero = escrituraNota.escribir(version);
    if (numero != 0)
        throw ErrorLocal(QStringLiteral("No se pudo escribir"), nota, numero);
    escritura.conNota_ = true;
    return escritura;
}
