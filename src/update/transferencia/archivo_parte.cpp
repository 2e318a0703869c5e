#include "update/transferencia/archivo_parte.h"

#include "base/error.h"
#include "base/plataforma.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A hash is 64 characters; anything longer is not a note of ours.
constexpr qint64 largoMaximoNota = 128;

QByteArray leerVersion(const QString& parte) {
    if (std::optional<QByteArray> atributo = leerAtributo(parte, atributoVersion, largoMaximoNota))
        return *std::move(atributo);
    // Where the file system keeps no attributes, and what earlier launchers left.
    QFile nota(notaDe(parte));
    if (!nota.open(QIODevice::ReadOnly))
        return {};
    return nota.read(largoMaximoNota);
}

} // namespace

const char atributoVersion[] = "user.velmora.sha256";

ArchivoParte::~ArchivoParte() {
    cerrar();
}

int ArchivoParte::abrir(const QString& ruta, Apertura apertura) {
    cerrar();
    const int modo =
        O_WRONLY | O_CREAT | O_CLOEXEC | (apertura == Apertura::nueva ? O_TRUNC : O_APPEND);
    do
        descriptor_ = ::open(QFile::encodeName(ruta).constData(), modo, 0666);
    while (descriptor_ < 0 && errno == EINTR);
    return descriptor_ < 0 ? errno : 0;
}

int ArchivoParte::escribir(QByteArrayView datos) {
    const char* resto = datos.data();
    qsizetype faltan = datos.size();
    while (faltan > 0) {
        const ssize_t escritos = ::write(descriptor_, resto, std::size_t(faltan));
        if (escritos < 0 && errno == EINTR)
            continue;
        if (escritos < 0)
            return errno;
        // A regular file that takes nothing without saying why: report it as the device's fault
        // rather than as an unknown error.
        if (escritos == 0)
            return EIO;
        resto += escritos;
        faltan -= escritos;
    }
    return 0;
}

void ArchivoParte::cerrar() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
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
    const MarcaArchivo marca = marcaArchivo(parte);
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

void empezarParte(const QString& parte, const Entrada& entrada) {
    // The old bytes go before the new version is named: a crash in between leaves an empty part
    // file, never old bytes under the new name. An empty entry is then complete, and the move
    // has its file to move.
    ArchivoParte escritura;
    if (const int numero = escritura.abrir(parte, ArchivoParte::Apertura::nueva))
        throw ErrorLocal(QStringLiteral("No se pudo escribir"), parte, numero);
    const QByteArray version = entrada.hash.toUtf8();
    if (ponerAtributo(escritura.descriptor(), atributoVersion, version) == 0)
        return;
    const QString nota = notaDe(parte);
    int numero = escritura.abrir(nota, ArchivoParte::Apertura::nueva);
    if (numero == 0)
        numero = escritura.escribir(version);
    if (numero != 0)
        throw ErrorLocal(QStringLiteral("No se pudo escribir"), nota, numero);
}
