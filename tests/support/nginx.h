#pragma once

// A real nginx on 127.0.0.1 for end-to-end transfers: it serves a temporary document root
// (files laid with raiz().escribir(...)) from a free port, with its configuration, pid, logs and
// temporary files all inside a temporary folder. Started by the constructor (which waits until
// the port answers), stopped by parar() or the destructor.
//
//     ServidorNginx nginx;
//     nginx.raiz().escribir("a b/c.pck", contenido);
//     ... fetch nginx.url() + "a%20b/c.pck"
//
// Optional rate limits slow chosen locations down, so that a test can cut a transfer in
// mid-body (by stopping the server) before it has ended; other directives (no byte ranges) can
// be given for the whole server.

#include "carpeta_temporal.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QUrl>

class ServidorNginx {
public:
    /// limit_rate for one location prefix: bytesPorSegundo after the first despuesDe bytes.
    struct Limite {
        QString ubicacion;
        qint64 bytesPorSegundo = 0;
        qint64 despuesDe = 0;
    };

    /// directivas go into the server block, e.g. "max_ranges 0;" (no byte ranges).
    explicit ServidorNginx(QList<Limite> limites = {}, QString directivas = {});
    ~ServidorNginx();

    ServidorNginx(const ServidorNginx&) = delete;
    ServidorNginx& operator=(const ServidorNginx&) = delete;

    /// Whether nginx started and answers on its port.
    bool enMarcha() const { return enMarcha_; }
    /// The document root.
    CarpetaTemporal& raiz() { return raiz_; }
    quint16 puerto() const { return puerto_; }
    /// http://127.0.0.1:<port>/
    QUrl url() const;
    /// What nginx wrote to its error log so far (for failure messages).
    QByteArray registro() const;
    /// One line per answered request: status, the request's Range header ("-" when absent) and
    /// the request target, e.g. "206 bytes=4- /a%20b/c.pck".
    QList<QByteArray> accesos() const;
    enum class Bytes { todos, cuerpo };
    /// The bytes nginx sent in answer to requests for this target, e.g. "/pack/root.pck", with
    /// this status unless it is 0: all of them, or those of the bodies only.
    qint64 bytesEnviados(const QByteArray& destino, int estado = 0,
                         Bytes bytes = Bytes::todos) const;

    /// Stops nginx at once (open connections are dropped) and waits for it to exit.
    void parar();

private:
    QString configuracion(const QList<Limite>& limites, const QString& directivas) const;

    CarpetaTemporal trabajo_;
    CarpetaTemporal raiz_;
    quint16 puerto_ = 0;
    QProcess proceso_;
    bool enMarcha_ = false;
};
