// Replays a fuzz target's corpus without libFuzzer, so that a normal build (any compiler) runs
// every committed input through the target's property checks: repeticion FOLDER|FILE...

#include "propiedades.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int repetir(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(ruta));
        std::exit(2);
    }
    const QByteArray datos = archivo.readAll();
    const QByteArray nombre = QFile::encodeName(ruta);
    fuzz::entradaActual = nombre.constData();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(datos.constData()),
                           size_t(datos.size()));
    fuzz::entradaActual = "";
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    int entradas = 0;
    for (int i = 1; i < argc; ++i) {
        const QString ruta = QFile::decodeName(argv[i]);
        if (!QFileInfo(ruta).isDir()) {
            entradas += repetir(ruta);
            continue;
        }
        const QDir carpeta(ruta);
        for (const QString& nombre : carpeta.entryList(QDir::Files, QDir::Name))
            entradas += repetir(carpeta.filePath(nombre));
    }
    if (entradas == 0) {
        std::fprintf(stderr, "no input to replay\n");
        return 2;
    }
    std::printf("%d inputs replayed, every property held\n", entradas);
    return 0;
}
