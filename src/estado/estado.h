#pragma once

#include "estado/noticia.h"
#include "settings/config.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

/// What the integrity cache knows of one file: size and modification time when its hash was taken.
struct ItemCache {
    qint64 size = -1;
    qint64 tiempo = 0;
    QString hash;

    bool operator==(const ItemCache&) const = default;
};

/// What part of the state a writer changed, for those that show it: the view turns it into the
/// region it redraws; the headless report, its JSON lines and the support log read the update
/// line.
enum class Cambio {
    todo,
    /// The status line, the detail and the progress.
    lineaActualizacion,
    /// Whether the server is known and online, the player count, the community link.
    panelServidor,
    noticias,
};

/// The launcher's observable state: everything the window shows and the engines write. Fields
/// are plain stores; a writer says what it changed itself (avisar).
class EstadoLauncher : public QObject {
    Q_OBJECT

public:
    /// Creates the state, reading launcher.cfg once.
    explicit EstadoLauncher(Config config = Config::leer());

    Config config;
    QString estado = QStringLiteral("Buscando actualizaciones…");
    QString detalle;
    qint64 porcentaje = 0;
    /// Bytes of the current run's downloads fetched so far, and to fetch in all.
    qint64 bytesHechos = 0;
    qint64 bytesTotales = 0;
    bool ocupado = true;
    bool puedeJugar = false;
    bool fallo = false;
    bool servidorConocido = false;
    bool servidorOnline = false;
    qint64 jugadores = 0;
    QString discord;
    QList<Noticia> noticias;
    QString versionInstalada = QStringLiteral("sin-actualizar");
    QHash<QString, ItemCache> cache;

    /// Replaces each given field (an absent one stays as it is), then announces the update line.
    void ponerEstado(std::optional<QString> estado, std::optional<QString> detalle,
                     std::optional<qint64> porcentaje);

    void avisar(Cambio cambio) { emit cambiado(cambio); }

signals:
    void cambiado(Cambio cambio);
};
