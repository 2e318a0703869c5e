#pragma once

#include "base/plataforma.h"
#include "update/integridad/hash_archivo.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>

/// A hash started ahead of its turn, with the file's marks as they were when it started.
struct HashAdelantado {
    MarcaArchivo marca;
    HashArchivo hash;
};

/// Files hashed on the thread pool ahead of the check that reports them one by one, at most
/// `limite` at a time, so that every core reads while memory stays flat.
class HashesAdelantados {
public:
    explicit HashesAdelantados(int limite) : limite_(limite) {}

    bool lleno() const { return pedidos_.size() >= limite_; }
    bool pedido(qsizetype indice) const { return pedidos_.contains(indice); }
    /// Starts hashing the entry's file.
    void pedir(qsizetype indice, const QString& archivo, const MarcaArchivo& marca);
    /// Waits for the entry's hash and forgets it.
    QCoro::Task<HashAdelantado> recoger(qsizetype indice);

private:
    struct Pedido {
        MarcaArchivo marca;
        QFuture<HashArchivo> futuro;
    };

    int limite_;
    QHash<qsizetype, Pedido> pedidos_;
};
