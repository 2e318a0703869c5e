#pragma once

#include "base/reloj.h"
#include "estado/estado.h"

#include <QHash>
#include <QString>

#include <functional>

/// The progress of a download phase, whose files may arrive side by side: the percentage
/// counts the bytes of every transfer, the detail names the file that progressed last. Redraws
/// when the percentage changes or more than a quarter second has passed; the first bytes of a
/// new attempt always show, so the detail names the file as soon as it starts.
class Avance {
public:
    /// totalGeneral: the bytes of every file of the phase.
    Avance(EstadoLauncher& estado, const Reloj& reloj, qint64 totalGeneral);

    /// The callback of one attempt at the file ruta: it is told the bytes of that file present.
    std::function<void(qint64)> aviso(QString ruta);
    /// The file is complete: its whole size counts from now on.
    void terminado(const QString& ruta, qint64 tamano);

private:
    void llegaron(const QString& ruta, qint64 presentes, bool primero);

    EstadoLauncher& estado_;
    const Reloj& reloj_;
    const qint64 total_;
    /// Bytes of the completed files plus those present of the files in flight.
    qint64 hecho_ = 0;
    QHash<QString, qint64> enCurso_;
    qint64 ultimoPorcentaje_ = -1;
    std::optional<Milisegundos> ultimaVez_;
};
