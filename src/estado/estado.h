#pragma once

#include "estado/noticia.h"
#include "settings/config.h"

#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

/// What the integrity cache knows of one file: size and modification time when its hash was taken.
struct ItemCache {
    qint64 size = -1;
    qint64 tiempo = 0;
    QString hash;

    bool operator==(const ItemCache&) const = default;
};

/// The launcher's observable state: everything the window shows and the engines write. Fields
/// are plain stores; a writer asks for a redraw itself, of the whole view or of the bottom band.
class EstadoLauncher : public QObject {
    Q_OBJECT

public:
    /// Height of the artwork above the bottom bar; the bottom band starts there.
    static constexpr int altoFondo = 440;

    /// Creates the state for a view of the given size, reading launcher.cfg once.
    explicit EstadoLauncher(QSize vista = {960, 560}, Config config = Config::leer());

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

    /// Replaces each given field (an absent one stays as it is), then redraws the bottom band.
    void ponerEstado(std::optional<QString> estado, std::optional<QString> detalle,
                     std::optional<qint64> porcentaje);

    void pedirRedibujo();
    void pedirRedibujoBanda();

    QRect rectVista() const { return {{0, 0}, vista_}; }
    QRect rectBanda() const;

signals:
    /// A region of the view whose content changed.
    void redibujoPedido(QRect region);

private:
    QSize vista_;
};
