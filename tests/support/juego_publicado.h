#pragma once

// A game published the way an operator does it: files laid out below nginx's document root and
// their manifest written by the operators' tool; and a launcher run as a process against it,
// with private data and state folders.
//
//     JuegoPublicado juego(VELMORA_MANIFIESTO, {{"pack/root.pck", bytes}});
//     const Ejecucion salida = juego.ejecutar(programa, {"--actualizar"});

#include "carpeta_temporal.h"
#include "nginx.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

/// What one launcher process did.
struct Ejecucion {
    /// The exit status, or -1 when it crashed or did not end in time.
    int codigo = -1;
    QStringList lineas;
    QString error;
};

class JuegoPublicado {
public:
    using Archivos = std::vector<std::pair<QString, QByteArray>>;

    /// Serves archivos and their manifest (version "7.1") from nginx.
    JuegoPublicado(const QString& herramientaManifiesto, Archivos archivos);

    bool listo() const { return listo_; }
    /// Why the set-up failed, for the failure message.
    QString problema() const { return problema_; }

    const Archivos& archivos() const { return archivos_; }
    /// "url = <nginx>" and the extra lines: a launcher.cfg for this server.
    QByteArray configuracion(const QByteArray& extra = {}) const;
    /// The installed copy of a file in the private data folder.
    QString instalado(const QString& ruta) const;
    /// The private data folder ($XDG_DATA_HOME).
    const CarpetaTemporal& datos() const { return datos_; }
    /// The private state folder ($XDG_STATE_HOME).
    const CarpetaTemporal& estado() const { return estado_; }

    /// Runs the launcher with the private folders and waits for its end.
    Ejecucion ejecutar(const QString& programa, const QStringList& argumentos) const;

private:
    ServidorNginx nginx_;
    Archivos archivos_;
    CarpetaTemporal datos_;
    CarpetaTemporal estado_;
    bool listo_ = false;
    QString problema_;
};
