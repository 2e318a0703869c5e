/*
 * Runs hashArchivo on the global pool and keeps each future under its entry's index until
 * collected.
 */
#include "update/integridad/hashes_adelantados.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

void HashesAdelantados::pedir(qsizetype indice, const QString& archivo, const MarcaArchivo& marca) {
    pedidos_.insert(
        indice, {marca, QtConcurrent::run(QThreadPool::globalInstance(), hashArchivo, archivo)});
}

QCoro::Task<HashAdelantado> HashesAdelantados::recoger(qsizetype indice) {
    // Taken out before the wait, so the request stops counting towards lleno() at once.
    Pedido pedido = pedidos_.take(indice);
    HashArchivo hash = co_await pedido.futuro;
    co_return HashAdelantado{pedido.marca, std::move(hash)};
}
