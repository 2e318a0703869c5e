#include "update/transferencia/colocacion.h"

#include "base/error.h"
#include "base/plataforma.h"
#include "update/transferencia/archivo_parte.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>

#include <cerrno>
#include <memory>
#include <vector>

namespace {

// Every file's write-back starts before the first flush waits: the flushes that follow find
// their data written, and their commits coincide.
void guardarUnoAUno(const QList<Colocacion>& lote, QList<Colocada>& resultados) {
    std::vector<ArchivoAbierto> abiertos(std::size_t(lote.size()));
    for (qsizetype i = 0; i < lote.size(); ++i) {
        ArchivoAbierto& abierto = abiertos[std::size_t(i)];
        if (const int numero = abierto.abrir(lote[i].parte, ArchivoAbierto::Apertura::lectura)) {
            resultados[i] = {Colocada::Paso::guardar, numero, {}};
            continue;
        }
        // The placed file no longer needs to say which version it was started for.
        if (lote[i].conVersion)
            abierto.quitarAtributo(atributoVersion);
        abierto.adelantarEscritura(0, 0);
    }
    for (qsizetype i = 0; i < lote.size(); ++i) {
        ArchivoAbierto& abierto = abiertos[std::size_t(i)];
        if (!abierto.abierto())
            continue;
        if (const int numero = abierto.sincronizar())
            resultados[i] = {Colocada::Paso::guardar, numero, {}};
        else
            resultados[i].marca = abierto.marca();
        abierto.cerrar();
    }
}

// The marks come first: nothing writes the part files any more, and a move keeps them. A batch's
// files share a few folders, read through their descriptors.
void guardarDeUnaVez(const QList<Colocacion>& lote, QList<Colocada>& resultados,
                     SistemasArchivos& sistemas) {
    LectorMarcas lector;
    for (qsizetype i = 0; i < lote.size(); ++i) {
        errno = 0;
        resultados[i].marca = lector.marca(lote[i].parte);
        // The stat's own errno (none where the folder is missing): nothing runs in between.
        if (const int numero = errno; !resultados[i].marca.existe())
            resultados[i] = {Colocada::Paso::guardar, numero != 0 ? numero : ENOENT, {}};
    }
    if (const int numero = sistemas.vaciar())
        for (Colocada& resultado : resultados)
            if (resultado.colocada())
                resultado = {Colocada::Paso::guardar, numero, {}};
}

// A replaced file's blocks are freed at its last close, inside the move when nothing holds it
// (0.4 s for 1 GiB on ext4 here): each is held across its move and let go on a worker.
void mover(const QList<Colocacion>& lote, QList<Colocada>& resultados) {
    auto reemplazados = std::make_shared<std::vector<ArchivoAbierto>>();
    for (qsizetype i = 0; i < lote.size(); ++i) {
        if (!resultados[i].colocada())
            continue;
        ArchivoAbierto anterior;
        if (!lote[i].limpia &&
            anterior.abrir(lote[i].destino, ArchivoAbierto::Apertura::referencia) == 0)
            reemplazados->push_back(std::move(anterior));
        if (const int numero = renombrar(lote[i].parte, lote[i].destino))
            resultados[i] = {Colocada::Paso::reemplazar, numero, {}};
    }
    if (!reemplazados->empty())
        QThreadPool::globalInstance()->start([reemplazados] { reemplazados->clear(); });
}

} // namespace

QList<Colocada> colocarPartes(const QList<Colocacion>& lote, Vaciado vaciado) {
    QList<Colocada> resultados(lote.size());
    QSet<QString> carpetas;
    for (const Colocacion& colocacion : lote)
        carpetas.insert(QFileInfo(colocacion.destino).absolutePath());
    const bool enteros =
        vaciado == Vaciado::porSistema ||
        (vaciado == Vaciado::segunLote && lote.size() >= archivosParaVaciarEnteros);
    SistemasArchivos sistemas(enteros ? carpetas.values() : QStringList());

    if (sistemas.vaciables())
        guardarDeUnaVez(lote, resultados, sistemas);
    else
        guardarUnoAUno(lote, resultados);
    mover(lote, resultados);
    if (sistemas.vaciables()) {
        for (qsizetype i = 0; i < lote.size(); ++i)
            if (resultados[i].colocada() && lote[i].conVersion)
                quitarAtributo(lote[i].destino, atributoVersion);
        // Failures are ignored, as a folder's flush below: every file is already in place.
        sistemas.vaciar();
    } else {
        for (const QString& carpeta : carpetas)
            sincronizarCarpeta(carpeta);
    }
    // A note left by an earlier launcher names a version no part file holds any longer.
    for (qsizetype i = 0; i < lote.size(); ++i)
        if (resultados[i].colocada() && !lote[i].limpia)
            borrarArchivo(QFile::encodeName(notaDe(lote[i].parte)));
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
