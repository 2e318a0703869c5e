#pragma once

// A real HTTP proxy on 127.0.0.1 for proxy tests: tinyproxy with a generated configuration on a
// free port, its log, pid and configuration in a temporary folder. Started by the constructor
// (which waits until the port answers), stopped by the destructor.
//
//     ServidorTinyproxy proxy({.usuario = "ana", .contrasena = "s3creta"});
//     config.proxy = "http://ana:s3creta@127.0.0.1:" + QString::number(proxy.puerto());

#include "carpeta_temporal.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

class ServidorTinyproxy {
public:
    struct Opciones {
        /// With both, every request must carry them (Basic); without, none is asked for.
        QString usuario{};
        QString contrasena{};
        /// Requests for hosts ending in dominio go to the HTTP server at 127.0.0.1:destino, as to
        /// a next proxy: names that nothing else resolves reach a test server through it.
        QString dominio{};
        quint16 destino = 0;
    };

    ServidorTinyproxy();
    explicit ServidorTinyproxy(Opciones opciones);
    ~ServidorTinyproxy();

    ServidorTinyproxy(const ServidorTinyproxy&) = delete;
    ServidorTinyproxy& operator=(const ServidorTinyproxy&) = delete;

    bool enMarcha() const { return enMarcha_; }
    quint16 puerto() const { return puerto_; }
    /// What tinyproxy logged so far (for failure messages).
    QByteArray registro() const;
    /// The request line of every request it received, e.g. "GET http://127.0.0.1:4/a HTTP/1.1".
    QList<QByteArray> peticiones() const;

private:
    QString configuracion(const Opciones& opciones) const;

    CarpetaTemporal trabajo_;
    quint16 puerto_ = 0;
    QProcess proceso_;
    bool enMarcha_ = false;
};
