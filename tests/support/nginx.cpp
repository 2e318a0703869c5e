/*
 * Runs nginx as a child process whose working files all sit in trabajo_, apart from the documents
 * in raiz_. The constructor picks a port, writes a configuration naming it, starts the server and
 * waits for its pid file and an answer. The same configuration defines two access logs that
 * accesos() and bytesEnviados() read back, so a log format and its reader must change together.
 * parar() cleans up after a failed try as well as at the end.
 */
#include "nginx.h"

#include "proceso_servidor.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

const QString programa = QStringLiteral("/usr/sbin/nginx");

// Quotes a value for nginx.conf, where an unquoted space would end the parameter.
QString entreComillas(const QString& ruta) {
    return u'"' + ruta + u'"';
}

} // namespace

ServidorNginx::ServidorNginx(QList<Limite> limites, QString directivas) {
    // These names must match the five temp paths that configuracion() writes.
    for (const char* carpeta : {"cuerpo", "proxy", "fastcgi", "uwsgi", "scgi"})
        QDir(trabajo_.ruta()).mkpath(QString::fromLatin1(carpeta));
    proceso_.setProcessChannelMode(QProcess::ForwardedChannels);
    // The free port is only free until nginx binds it: a test running beside this one may take
    // it first, so try again with another.
    for (int intento = 0; intento < 3 && !enMarcha_; ++intento) {
        // Chosen before the configuration is written, since configuracion() puts puerto_ into its
        // listen line; each try therefore rewrites the file.
        puerto_ = puertoLibre();
        // A pid file left by an earlier try would make the readiness check below hold before the
        // new process has bound its port.
        QFile::remove(trabajo_.ruta(QStringLiteral("nginx.pid")));
        trabajo_.escribir(QStringLiteral("nginx.conf"),
                          configuracion(limites, directivas).toUtf8());
        proceso_.start(programa, {QStringLiteral("-p"), trabajo_.ruta(), QStringLiteral("-c"),
                                  trabajo_.ruta(QStringLiteral("nginx.conf")), QStringLiteral("-e"),
                                  trabajo_.ruta(QStringLiteral("error.log")), QStringLiteral("-g"),
                                  QStringLiteral("daemon off;")});
        // The checks run in order and stop at the first failure. Port 0 means puertoLibre() found
        // none, so it counts as a failed try.
        enMarcha_ = puerto_ != 0 && proceso_.waitForStarted(5000) &&
                    esperarPuerto(proceso_, puerto_,
                                  [this] { return trabajo_.existe(QStringLiteral("nginx.pid")); });
        // The process must have ended before the next try, because QProcess refuses to start while
        // it is still running.
        if (!enMarcha_)
            parar();
    }
}

ServidorNginx::~ServidorNginx() {
    parar();
}

QUrl ServidorNginx::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(puerto_));
}

QByteArray ServidorNginx::registro() const {
    return trabajo_.leer(QStringLiteral("error.log"));
}

QList<QByteArray> ServidorNginx::accesos() const {
    QList<QByteArray> lineas = trabajo_.leer(QStringLiteral("accesos.log")).split('\n');
    // The newline that ends the log leaves an empty last piece after the split; a log that cannot
    // be read gives an empty list.
    lineas.removeAll(QByteArray());
    return lineas;
}

qint64 ServidorNginx::bytesEnviados(const QByteArray& destino, int estado, Bytes bytes) const {
    qint64 suma = 0;
    for (const QByteArray& linea : trabajo_.leer(QStringLiteral("bytes.log")).split('\n')) {
        const QList<QByteArray> campos = linea.split(' ');
        // The empty piece after the last newline has one field, so the size check must come before
        // the indexing.
        if (campos.size() == 4 && campos[3] == destino &&
            (estado == 0 || campos[2].toInt() == estado))
            suma += campos[bytes == Bytes::todos ? 0 : 1].toLongLong();
    }
    return suma;
}

void ServidorNginx::parar() {
    if (proceso_.state() == QProcess::NotRunning)
        return;
    // SIGTERM is nginx's fast shutdown: it drops open connections.
    proceso_.terminate();
    // A server that ignores the request for 5 seconds is killed.
    if (!proceso_.waitForFinished(5000)) {
        proceso_.kill();
        proceso_.waitForFinished(5000);
    }
    enMarcha_ = false;
}

// Builds nginx.conf for the current puerto_. The last arg() call fills all its markers in one
// pass, so a percent sign inside a path or in directivas is not taken for another marker.
QString ServidorNginx::configuracion(const QList<Limite>& limites,
                                     const QString& directivas) const {
    QString ubicaciones;
    // The plain root location is added only when no limit covers "/", since nginx rejects a
    // configuration with the same location twice.
    if (std::none_of(limites.begin(), limites.end(),
                     [](const Limite& limite) { return limite.ubicacion == u"/"; }))
        ubicaciones = QStringLiteral("        location / { }\n");
    // A limit of 1000 bytes per second after 4096 on /pack/ becomes: location "/pack/" {
    // limit_rate 1000; limit_rate_after 4096; }
    for (const Limite& limite : limites)
        ubicaciones +=
            QStringLiteral("        location %1 { limit_rate %2; limit_rate_after %3; }\n")
                .arg(entreComillas(limite.ubicacion))
                .arg(limite.bytesPorSegundo)
                .arg(limite.despuesDe);

    // A single process in the foreground: it never switches user, so it reads the test's own
    // temporary folders even when the tests run as root.
    return QStringLiteral(
               "master_process off;\n"
               "pid %1;\n"
               "events { worker_connections 64; }\n"
               "http {\n"
               "    log_format velmora '$status $http_range $request_uri';\n"
               "    access_log %10 velmora;\n"
               "    log_format velmora_bytes '$bytes_sent $body_bytes_sent $status $request_uri';\n"
               "    access_log %11 velmora_bytes;\n"
               "    client_body_temp_path %2;\n"
               "    proxy_temp_path %3;\n"
               "    fastcgi_temp_path %4;\n"
               "    uwsgi_temp_path %5;\n"
               "    scgi_temp_path %6;\n"
               "    default_type application/octet-stream;\n"
               "    sendfile on;\n"
               "    server {\n"
               "        listen 127.0.0.1:%7;\n"
               "        root %8;\n"
               "        %12\n"
               "%9"
               "    }\n"
               "}\n")
        .arg(entreComillas(trabajo_.ruta(QStringLiteral("nginx.pid"))),
             entreComillas(trabajo_.ruta(QStringLiteral("cuerpo"))),
             entreComillas(trabajo_.ruta(QStringLiteral("proxy"))),
             entreComillas(trabajo_.ruta(QStringLiteral("fastcgi"))),
             entreComillas(trabajo_.ruta(QStringLiteral("uwsgi"))),
             entreComillas(trabajo_.ruta(QStringLiteral("scgi"))), QString::number(puerto_),
             entreComillas(raiz_.ruta()), ubicaciones,
             entreComillas(trabajo_.ruta(QStringLiteral("accesos.log"))),
             entreComillas(trabajo_.ruta(QStringLiteral("bytes.log"))), directivas);
}
