#pragma once

// A real varnish on 127.0.0.1 as a caching proxy in front of an origin server (nginx), the way
// a CDN edge sits in front of the patch server: it keeps what the origin's Cache-Control allows
// (and, without one, for its default two minutes), serves byte ranges from what it keeps, and
// passes an answer marked no-cache through every time. Its work folder (-n), storage and output
// are inside a temporary folder; it runs without a jail, so it needs no privileges.
//
//     ServidorNginx origen;
//     ServidorVarnish borde(origen.puerto());
//     ... fetch borde.url() + "objetos/ab/ab…"
//     borde.contador("MAIN.cache_hit")

#include "carpeta_temporal.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QUrl>

class ServidorVarnish {
public:
    explicit ServidorVarnish(quint16 puertoOrigen);
    ~ServidorVarnish();

    ServidorVarnish(const ServidorVarnish&) = delete;
    ServidorVarnish& operator=(const ServidorVarnish&) = delete;

    /// Whether varnishd started and answers on its port.
    bool enMarcha() const { return enMarcha_; }
    /// http://127.0.0.1:<port>/
    QUrl url() const;
    /// A counter as varnishstat reads it, e.g. "MAIN.cache_hit"; -1 when it cannot be read.
    qint64 contador(const QString& nombre) const;
    /// Workers add their counts to the shared ones a moment after their work: reads the counter
    /// until it reaches minimo or a few seconds have passed, and gives its last value.
    qint64 contadorHasta(const QString& nombre, qint64 minimo) const;
    /// What varnishd printed so far (for failure messages).
    QByteArray registro() const;

    /// Stops varnishd and waits for it to exit.
    void parar();

private:
    CarpetaTemporal trabajo_;
    quint16 puerto_ = 0;
    QProcess proceso_;
    bool enMarcha_ = false;
};
