#pragma once

#include "base/reloj.h"
#include "red/http.h"
#include "update/manifiesto.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ConexionSonda;
struct CabeceraHttp;

/// How far the release check goes for each file: its size and answers (HEAD, a one-byte range),
/// or its whole content hashed.
enum class Alcance { rapido, completo };

/// What the operator asks to check: the folder that players' url names, the mirrors, the keys
/// players' launchers hold.
struct PedidoComprobacion {
    /// Ends with "/".
    QString url;
    /// Each ends with "/".
    QStringList espejos;
    QString manifiesto = QStringLiteral("manifest_mac.txt");
    /// minisign public keys ("RW…"); none: the signature is not looked at, as a launcher without
    /// keys does not.
    QStringList claves;
    /// Days after which a signature counts as expired; 0: never.
    qint64 caducidad = 0;
    Alcance alcance = Alcance::rapido;
};

/// A problem keeps players from getting the release whole; a warning does not, yet.
enum class Gravedad { problema, aviso };

/// One thing found wrong: which file, on which source, and why.
struct Hallazgo {
    Gravedad gravedad = Gravedad::problema;
    /// The file as the server holds it (the entry's remote path).
    QString archivo;
    /// The entry's path in players' data folders, when it differs from archivo.
    QString ruta;
    /// The source's base URL, without user name or password.
    QString fuente;
    QString mensaje;

    bool operator==(const Hallazgo&) const = default;
};

struct ResultadoComprobacion {
    /// Empty when the manifest could not be read.
    QString version;
    qsizetype archivos = 0;
    qint64 bytes = 0;
    /// The server first, then the mirrors.
    QStringList fuentes;
    /// The signing time of an accepted signature, in seconds since 1970.
    std::optional<qint64> fechaFirma;
    /// The manifest's first, then each source's, in the order of the manifest's entries.
    QList<Hallazgo> hallazgos;

    qsizetype cuantos(Gravedad gravedad) const;
    /// No problem: every player gets the release.
    bool completa() const { return cuantos(Gravedad::problema) == 0; }
};

/// The check a player's launcher would make of a release, made before players make it: the
/// manifest and its signature read and checked as the launcher reads and checks them, then every
/// entry on the server and on each mirror: its size, byte ranges, its zsync control file, its
/// cache headers and, with Alcance::completo, its SHA-256. Each source is asked over a bounded
/// number of connections; hashing runs on the thread pool.
class ComprobacionPublicacion {
public:
    /// Connections to each source at once.
    static constexpr int conexiones = 8;

    ComprobacionPublicacion(PedidoComprobacion pedido, ServicioHttp& http, Reloj& reloj);
    ~ComprobacionPublicacion();

    /// Throws ErrorLauncher only for a key that does not read; whatever the servers answer is
    /// a finding.
    QCoro::Task<ResultadoComprobacion> comprobar();

    /// How far the entries' checks have come, for a progress line: files checked on all sources
    /// out of all, and bytes hashed.
    struct Avance {
        qint64 hechos = 0;
        qint64 total = 0;
        qint64 bytes = 0;
    };
    Avance avance() const;

private:
    struct Fuente;
    struct Hallado {
        int fuente;
        qsizetype entrada;
        Hallazgo hallazgo;
    };

    QCoro::Task<std::optional<QByteArray>> traerManifiesto(ResultadoComprobacion& resultado);
    QCoro::Task<> comprobarFirma(QByteArray manifiesto, ResultadoComprobacion& resultado);
    /// A file that came through a cache, asked again past it; a problem when the origin now
    /// publishes other bytes.
    QCoro::Task<> compararConOrigen(QUrl url, QByteArray recibido, LimiteCuerpo limite,
                                    ResultadoComprobacion& resultado);
    QCoro::Task<> recorrer(std::shared_ptr<Fuente> fuente);
    QCoro::Task<> comprobarEntrada(ConexionSonda& conexion, Fuente& fuente, qsizetype indice);
    /// Both give false when the file is not there.
    QCoro::Task<bool> comprobarCabeza(ConexionSonda& conexion, Fuente& fuente, qsizetype indice);
    QCoro::Task<bool> comprobarEntero(ConexionSonda& conexion, Fuente& fuente, qsizetype indice);
    QCoro::Task<> comprobarRangos(ConexionSonda& conexion, Fuente& fuente, qsizetype indice,
                                  const CabeceraHttp& cabecera);
    QCoro::Task<> comprobarControl(ConexionSonda& conexion, Fuente& fuente, qsizetype indice);
    /// Size, compression and cache headers of a file's answer; false when it is not there.
    bool comprobarRespuesta(Fuente& fuente, qsizetype indice, const CabeceraHttp& cabecera,
                            std::optional<qint64> tamano);
    void anotar(const Fuente& fuente, qsizetype indice, Gravedad gravedad, QString mensaje,
                QString archivo = {});
    /// The findings each source gathers for all its files at once (many objects without a long
    /// cache life, many files without byte ranges), one line each.
    void anotarAgrupados(const Fuente& fuente);

    PedidoComprobacion pedido_;
    ServicioHttp& http_;
    Reloj& reloj_;
    QList<Entrada> entradas_;
    QList<Hallado> hallados_;
    qint64 hechos_ = 0;
    qint64 total_ = 0;
    qint64 bytes_ = 0;
};
