// The streaming transfers of libcurl's client read as Qt's own replies read: the same status,
// body, error and Spanish text for every answer and fault, the read buffer's bound, and its idle
// time-out on the client's time source.

#include "base/error.h"
#include "red/http.h"
#include "support/carpeta_temporal.h"
#include "support/nginx.h"
#include "support/puerto_cerrado.h"
#include "support/reloj_prueba.h"
#include "support/resumen.h"
#include "support/servidor_guion.h"
#include "support/tinyproxy.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Final {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString texto;
    int estado = 0;
    QByteArray cuerpo;
};

void PrintTo(const Final& final, std::ostream* salida) {
    *salida << "error " << int(final.error) << " \"" << final.texto.toStdString() << "\", "
            << final.estado << ", " << final.cuerpo.size() << " bytes";
}

bool operator==(const Final& a, const Final& b) {
    return a.error == b.error && a.texto == b.texto && a.estado == b.estado && a.cuerpo == b.cuerpo;
}

/// One streaming GET to its end, reading the body as it arrives.
Final bajar(ServicioHttp& http, const QUrl& url) {
    Respuesta respuesta = http.abrir(http.peticion(url, 60s, Agente::ninguno));
    Final final;
    QObject::connect(respuesta.get(), &QNetworkReply::readyRead, respuesta.get(),
                     [&] { final.cuerpo += respuesta->readAll(); });
    EXPECT_TRUE(esperarHasta([&] { return respuesta->isFinished(); }, 20s));
    final.cuerpo += respuesta->readAll();
    final.error = respuesta->error();
    if (final.error != QNetworkReply::NoError)
        final.texto = descripcion(ServicioHttp::errorDe(*respuesta));
    final.estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return final;
}

Final conCliente(ClienteTransferencias cliente, const QUrl& url, const QString& proxy = {}) {
    ServicioHttp http;
    http.transferencias = cliente;
    http.usarProxy(proxy);
    return bajar(http, url);
}

TEST(RespuestaCurl, CadaRespuestaYCadaFalloComoConElClienteDeQt) {
    const struct {
        const char* nombre;
        std::function<void(ServidorGuion&)> guion;
        QNetworkReply::NetworkError error;
        bool comoQt = true;
    } casos[] = {
        {"200", [](ServidorGuion& s) { s.responderSiempre(Guion::completo(200, "hola")); },
         QNetworkReply::NoError},
        {"206",
         [](ServidorGuion& s) {
             s.responderSiempre(Guion::completo(206, "lo", {{"Content-Range", "bytes 2-3/4"}}));
         },
         QNetworkReply::NoError},
        {"404", [](ServidorGuion& s) { s.responderSiempre(Guion::completo(404, "no está")); },
         QNetworkReply::ContentNotFoundError},
        {"416", [](ServidorGuion& s) { s.responderSiempre(Guion::completo(416)); },
         QNetworkReply::UnknownContentError},
        {"503", [](ServidorGuion& s) { s.responderSiempre(Guion::completo(503, "luego")); },
         QNetworkReply::ServiceUnavailableError},
        {"redirected",
         [](ServidorGuion& s) {
             s.responderA("/a", Guion::completo(302, "ve a b", {{"Location", "/b"}}));
             s.responderA("/b", Guion::completo(200, "aquí"));
         },
         QNetworkReply::NoError},
        // After losing the connection in mid-body Qt's client may repeat the request by itself
        // and then end without an error, holding part of the body (so traer compares lengths):
        // libcurl's is held to the error Qt's gives when it does not.
        {"closed short of its length",
         [](ServidorGuion& s) {
             s.responderSiempre(Guion().cabecera(200, 100).enviar("pocos").pausa(20ms).cerrar());
         },
         QNetworkReply::RemoteHostClosedError, false},
        {"reset in mid-body",
         [](ServidorGuion& s) {
             s.responderSiempre(Guion().cabecera(200, 100).enviar("pocos").pausa(20ms).abortar());
         },
         QNetworkReply::RemoteHostClosedError, false},
        {"reset before any answer", [](ServidorGuion& s) { s.responderSiempre(Guion().abortar()); },
         QNetworkReply::RemoteHostClosedError},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorGuion servidor; // one for both: its address is part of some texts
        caso.guion(servidor);
        const Final deCurl = conCliente(ClienteTransferencias::curl, servidor.url("a"));
        EXPECT_EQ(deCurl.error, caso.error) << deCurl.texto.toStdString();
        if (caso.comoQt) {
            caso.guion(servidor);
            EXPECT_EQ(deCurl, conCliente(ClienteTransferencias::qt, servidor.url("a")));
        } else {
            EXPECT_EQ(deCurl.texto, "Conexión cerrada");
            EXPECT_EQ(deCurl.cuerpo, "pocos");
        }
    }
}

TEST(RespuestaCurl, LosFallosDeConexionYDeProxyComoConElClienteDeQt) {
    const PuertoCerrado cerrado;
    ServidorTinyproxy conClave({QStringLiteral("ana"), QStringLiteral("s3creta")});
    ASSERT_TRUE(conClave.enMarcha()) << conClave.registro().toStdString();
    ServidorGuion servidor;
    servidor.responderSiempre(Guion::completo(200, "hola"));
    const QString proxyConClave = QStringLiteral("http://127.0.0.1:%1").arg(conClave.puerto());
    const struct {
        const char* nombre;
        QUrl url;
        QString proxy;
        QString comienzo;
        bool comoQt = true;
    } casos[] = {
        {"connection refused", cerrado.url(), {}, QStringLiteral("Conexión rechazada")},
        {"a name that does not resolve",
         QUrl(QStringLiteral("http://nadie.velmora.invalid/")),
         {},
         QStringLiteral("")},
        {"a proxy that refuses", servidor.url(),
         QStringLiteral("http://127.0.0.1:%1").arg(cerrado.url().port()),
         QStringLiteral("No se pudo usar el proxy http://127.0.0.1:%1: ")
             .arg(cerrado.url().port())},
        // Qt's client reports this as an unknown network error, without naming the proxy.
        {"a proxy that refuses a tunnel", QUrl(QStringLiteral("https://nadie.velmora.invalid/")),
         QStringLiteral("http://127.0.0.1:%1").arg(cerrado.url().port()),
         QStringLiteral(
             "No se pudo usar el proxy http://127.0.0.1:%1: Conexión con proxy rechazada")
             .arg(cerrado.url().port()),
         false},
        {"a proxy that wants credentials", servidor.url(), proxyConClave,
         QStringLiteral("El proxy %1 pide un usuario y una contraseña válidos.")
             .arg(proxyConClave)},
        {"a proxy given them", servidor.url(),
         QStringLiteral("http://ana:s3creta@127.0.0.1:%1").arg(conClave.puerto()), QString()},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const Final deCurl = conCliente(ClienteTransferencias::curl, caso.url, caso.proxy);
        EXPECT_TRUE(deCurl.texto.startsWith(caso.comienzo)) << deCurl.texto.toStdString();
        EXPECT_EQ(deCurl.texto.isEmpty(), caso.comienzo.isNull()) << deCurl.texto.toStdString();
        if (caso.comoQt) {
            EXPECT_EQ(deCurl, conCliente(ClienteTransferencias::qt, caso.url, caso.proxy));
        }
    }
}

// The engine bounds what a transfer holds by the read buffer's size; libcurl's client holds the
// socket back while it is full, and the body arrives whole across the pauses.
TEST(RespuestaCurl, ElBufferDeLecturaLlenoDetieneElSocket) {
    ServidorNginx nginx;
    ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
    const QByteArray contenido = aleatorio(8 << 20, 3);
    nginx.raiz().escribir(QStringLiteral("grande.bin"), contenido);
    constexpr qint64 limite = 256 << 10;
    ServicioHttp http;
    Respuesta respuesta = http.abrir(
        http.peticion(QUrl(nginx.url().toString() + "grande.bin"), 60s, Agente::ninguno));
    respuesta->setReadBufferSize(limite);

    ASSERT_TRUE(esperarHasta([&] { return respuesta->bytesAvailable() > 0; }));
    esperarHasta([] { return false; }, 200ms);
    EXPECT_LE(respuesta->bytesAvailable(), 2 * limite);
    EXPECT_FALSE(respuesta->isFinished());

    QByteArray cuerpo;
    EXPECT_TRUE(esperarHasta([&] {
        cuerpo += respuesta->readAll();
        return respuesta->isFinished() && respuesta->bytesAvailable() == 0;
    }));
    EXPECT_EQ(respuesta->error(), QNetworkReply::NoError);
    EXPECT_TRUE(cuerpo == contenido) << cuerpo.size() << " of " << contenido.size() << " bytes";
}

TEST(RespuestaCurl, ElPlazoSinBytesCorreEnElRelojDelCliente) {
    ServidorGuion servidor;
    servidor.responder(Guion().cabecera(200, 10).enviar("abc").retener());
    RelojPrueba reloj;
    ServicioHttp http(reloj);
    Respuesta respuesta = http.abrir(http.peticion(servidor.url(), 60s, Agente::ninguno));
    ASSERT_TRUE(servidor.esperarRetenida());
    ASSERT_TRUE(esperarHasta([&] { return respuesta->bytesAvailable() == 3; }));

    reloj.avanzar(50s);
    respuesta->readAll(); // reading is no activity of the network
    reloj.avanzar(9s);
    EXPECT_FALSE(respuesta->isFinished());
    reloj.avanzar(2s);
    ASSERT_TRUE(esperarHasta([&] { return respuesta->isFinished(); }));
    EXPECT_EQ(descripcion(ServicioHttp::errorDe(*respuesta)), ServicioHttp::textoTiempoAgotado());
    servidor.soltar();
}

// Readers stop a transfer and start the next one from inside its signals (a 404, a finished
// file): libcurl must not be running then, and its connection serves the next request.
TEST(RespuestaCurl, CortarYAbrirDesdeUnaSenalDeLaRespuesta) {
    ServidorGuion servidor;
    servidor.responderA("/no", Guion::completo(404, "no"));
    servidor.responderA("/si", Guion::completo(200, "sí"));
    ServicioHttp http;
    Respuesta primera = http.abrir(http.peticion(servidor.url("no"), 60s, Agente::ninguno));
    Respuesta segunda;
    QObject::connect(primera.get(), &QNetworkReply::metaDataChanged, primera.get(), [&] {
        ServicioHttp::cortar(primera);
        segunda = http.abrir(http.peticion(servidor.url("si"), 60s, Agente::ninguno));
    });
    ASSERT_TRUE(esperarHasta([&] { return segunda && segunda->isFinished(); }));
    EXPECT_FALSE(primera);
    EXPECT_EQ(segunda->error(), QNetworkReply::NoError);
    EXPECT_EQ(segunda->readAll(), "sí");
}

// A finished transfer's handle serves the next one with none of its options: the credentials
// given for one proxy are not sent to the next, nor a request's own headers with a later request.
TEST(RespuestaCurl, UnManejadorUsadoNoLlevaNadaDeLaPeticionAnterior) {
    ServidorTinyproxy conClave({QStringLiteral("ana"), QStringLiteral("s3creta")});
    ASSERT_TRUE(conClave.enMarcha()) << conClave.registro().toStdString();
    ServidorGuion servidor;
    servidor.responderSiempre(Guion::completo(200, "hola"));
    ServicioHttp http;
    http.transferencias = ClienteTransferencias::curl;
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(conClave.puerto());
    // Each transfer has concluded before the next request, so that its handle serves that one.
    const auto traer = [&](const QNetworkRequest& peticion) {
        std::pair<QString, QByteArray> final;
        {
            Respuesta respuesta = http.abrir(peticion);
            EXPECT_TRUE(esperarHasta([&] { return respuesta->isFinished(); }));
            if (respuesta->error() != QNetworkReply::NoError)
                final.first = descripcion(ServicioHttp::errorDe(*respuesta));
            final.second = respuesta->readAll();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return final;
    };

    http.usarProxy(QStringLiteral("http://ana:s3creta@127.0.0.1:%1").arg(conClave.puerto()));
    QNetworkRequest conCabeceras = http.peticion(servidor.url(), 60s, Agente::ninguno);
    conCabeceras.setRawHeader("Range", "bytes=0-");
    conCabeceras.setRawHeader("X-Solo-Esta", "1");
    EXPECT_EQ(traer(conCabeceras), std::pair(QString(), QByteArray("hola")));

    http.usarProxy(proxy);
    const auto sinClave = traer(http.peticion(servidor.url(), 60s, Agente::ninguno));
    EXPECT_TRUE(sinClave.first.startsWith(
        QStringLiteral("El proxy %1 pide un usuario y una contraseña válidos.").arg(proxy)))
        << sinClave.first.toStdString();

    http.usarProxy(QString());
    EXPECT_EQ(traer(http.peticion(servidor.url(), 60s, Agente::ninguno)),
              std::pair(QString(), QByteArray("hola")));
    ASSERT_EQ(servidor.peticiones().size(), 2);
    EXPECT_TRUE(servidor.peticiones().front().tiene("X-Solo-Esta"));
    EXPECT_FALSE(servidor.peticiones().back().tiene("Range"));
    EXPECT_FALSE(servidor.peticiones().back().tiene("X-Solo-Esta"));
}

/// Answers every request on a connection that it keeps open, and counts the connections.
class ServidorPersistente : public QObject {
public:
    ServidorPersistente() {
        connect(&servidor_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = servidor_.nextPendingConnection()) {
                ++conexiones;
                abiertas_.append(socket);
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray leido = socket->readAll();
                    for (qsizetype i = 0; i < leido.count("\r\n\r\n"); ++i)
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                });
            }
        });
        servidor_.listen(QHostAddress::LocalHost);
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(servidor_.serverPort()));
    }
    /// What a server may do to a connection that waits for its next request.
    void enCadaConexion(const std::function<void(QTcpSocket&)>& hacer) {
        for (QTcpSocket* socket : abiertas_)
            if (socket)
                hacer(*socket);
    }
    int conexiones = 0;

private:
    QTcpServer servidor_;
    QList<QPointer<QTcpSocket>> abiertas_;
};

// libcurl sizes its cache of idle connections by the transfers running when one ends: a lone
// transfer between batches would close all but four, and the next batch open them again.
TEST(RespuestaCurl, LasConexionesSeGuardanEntreTandas) {
    ServidorPersistente servidor;
    ServicioHttp http;
    const auto tanda = [&](int cuantas) {
        std::vector<Respuesta> respuestas;
        for (int i = 0; i < cuantas; ++i)
            respuestas.push_back(http.abrir(http.peticion(servidor.url(), 60s, Agente::ninguno)));
        EXPECT_TRUE(esperarHasta([&] {
            return std::all_of(respuestas.begin(), respuestas.end(),
                               [](const Respuesta& r) { return r->isFinished(); });
        }));
        for (const Respuesta& respuesta : respuestas)
            EXPECT_EQ(respuesta->readAll(), "ok");
    };
    tanda(6);
    tanda(1);
    tanda(6);
    EXPECT_EQ(servidor.conexiones, 6);
}

// A kept connection stays watched between transfers; when the server closes it or sends bytes
// nobody asked for, the event loop must not spin on it. After a close the next transfer opens
// another connection.
TEST(RespuestaCurl, UnaConexionGuardadaQueElServidorCierraNoHaceGirarElBucle) {
    const struct {
        const char* nombre;
        std::function<void(QTcpSocket&)> hacer;
        bool cerrada;
    } casos[] = {
        {"la cierra", [](QTcpSocket& socket) { socket.disconnectFromHost(); }, true},
        {"manda bytes de más", [](QTcpSocket& socket) { socket.write("basura"); }, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ServidorPersistente servidor;
        ServicioHttp http;
        EXPECT_EQ(bajar(http, servidor.url()).cuerpo, "ok");
        servidor.enCadaConexion(caso.hacer);

        // A notifier left on a readable socket wakes the loop at every turn.
        int despertares = 0;
        const QMetaObject::Connection cuenta =
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                             [&] { ++despertares; });
        bool pasado = false;
        QTimer::singleShot(100, [&] { pasado = true; });
        while (!pasado)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(cuenta);
        EXPECT_LT(despertares, 50);

        if (caso.cerrada) {
            EXPECT_EQ(bajar(http, servidor.url()).cuerpo, "ok");
            EXPECT_EQ(servidor.conexiones, 2);
        }
    }
}

// A server whose certificate nobody vouches for is refused, with Qt's words for why.
TEST(RespuestaCurl, UnCertificadoSinAvalSeRechaza) {
    CarpetaTemporal carpeta;
    const QString clave = carpeta.ruta(QStringLiteral("clave.pem"));
    const QString certificado = carpeta.ruta(QStringLiteral("certificado.pem"));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("openssl"),
                          {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                           "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                           "subjectAltName=IP:127.0.0.1", "-keyout", clave, "-out", certificado}),
        0);
    QFile archivoClave(clave);
    ASSERT_TRUE(archivoClave.open(QIODevice::ReadOnly));
    QSslConfiguration configuracion = QSslConfiguration::defaultConfiguration();
    configuracion.setLocalCertificate(QSslCertificate::fromPath(certificado).value(0));
    configuracion.setPrivateKey(QSslKey(&archivoClave, QSsl::Ec));
    QSslServer servidor;
    servidor.setSslConfiguration(configuracion);
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/a").arg(servidor.serverPort()));

    const Final deCurl = conCliente(ClienteTransferencias::curl, url);
    EXPECT_EQ(deCurl.error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(deCurl, conCliente(ClienteTransferencias::qt, url));
}

} // namespace
