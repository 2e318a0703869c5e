#include "update/transferencia/colocacion.h"

#include "base/error.h"
#include "update/transferencia/archivo_parte.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

int abrirParaGuardar(const QString& parte) {
    int descriptor;
    do
        descriptor = ::open(QFile::encodeName(parte).constData(), O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

} // namespace

QList<Colocada> colocarPartes(const QList<Colocacion>& lote) {
    QList<Colocada> resultados(lote.size());
    std::vector<int> descriptores(std::size_t(lote.size()), -1);

    // Every file's write-back starts before the first flush waits: the flushes that follow find
    // their data written, and their journal commits coincide.
    for (qsizetype i = 0; i < lote.size(); ++i) {
        const int descriptor = abrirParaGuardar(lote[i].parte);
        if (descriptor < 0) {
            resultados[i] = {Colocada::Paso::guardar, errno, {}};
            continue;
        }
        descriptores[std::size_t(i)] = descriptor;
        // The placed file no longer needs to say which version it was started for.
        quitarAtributo(descriptor, atributoVersion);
        adelantarEscritura(descriptor, 0, 0);
    }
    for (qsizetype i = 0; i < lote.size(); ++i) {
        const int descriptor = descriptores[std::size_t(i)];
        if (descriptor < 0)
            continue;
        if (const int numero = sincronizarAbierto(descriptor))
            resultados[i] = {Colocada::Paso::guardar, numero, {}};
        else
            resultados[i].marca = marcaAbierto(descriptor);
        ::close(descriptor);
    }

    QSet<QString> carpetas;
    for (qsizetype i = 0; i < lote.size(); ++i) {
        if (!resultados[i].colocada())
            continue;
        if (const int numero = renombrar(lote[i].parte, lote[i].destino)) {
            resultados[i] = {Colocada::Paso::reemplazar, numero, {}};
            continue;
        }
        carpetas.insert(QFileInfo(lote[i].destino).absolutePath());
    }
    for (const QString& carpeta : carpetas)
        sincronizarCarpeta(carpeta);
    // A note left by an earlier launcher names a version no part file holds any longer.
    for (qsizetype i = 0; i < lote.size(); ++i)
        if (resultados[i].colocada())
            ::unlink(QFile::encodeName(notaDe(lote[i].parte)).constData());
    return resultados;
}

void lanzarFallo(const Colocacion& colocacion, const Colocada& colocada) {
    if (colocada.paso == Colocada::Paso::guardar)
        throw ErrorLocal(QStringLiteral("No se pudo guardar en el disco"), colocacion.parte,
                         colocada.numero);
    throw ErrorLocal(QStringLiteral("No se pudo reemplazar"), colocacion.destino, colocada.numero);
}

void colocarParte(const QString& parte, const QString& destino) {
    const Colocacion colocacion{parte, destino};
    const Colocada colocada = colocarPartes({colocacion}).front();
    if (!colocada.colocada())
        lanzarFallo(colocacion, colocada);
}
