#include "update/transferencia/avance.h"

#include "base/suma.h"
#include "base/texto.h"

namespace {

constexpr Milisegundos intervaloProgreso{250};

// Made at every file's first bytes: one string built at once, not a pattern read each time.
QString textoProgreso(const QString& ruta, qint64 hecho, qint64 total) {
    return ruta + QStringLiteral("  ·  ") + conDecimales(double(hecho) / 1048576.0, 1) +
           QStringLiteral(" / ") + conDecimales(double(total) / 1048576.0, 1) +
           QStringLiteral(" MB");
}

} // namespace

Avance::Avance(EstadoLauncher& estado, const Reloj& reloj, qint64 totalGeneral)
    : estado_(estado), reloj_(reloj), total_(totalGeneral) {}

std::function<void(qint64)> Avance::aviso(QString ruta) {
    return [this, ruta = std::move(ruta), primero = true](qint64 presentes) mutable {
        llegaron(ruta, presentes, primero);
        primero = false;
    };
}

void Avance::terminado(const QString& ruta, qint64 tamano) {
    // take answers 0 for a file that never reported, so its whole size is added; one with 30 of
    // 100 bytes already counted adds only 70.
    hecho_ = sumaSaturada(hecho_ - enCurso_.take(ruta), tamano);
}

void Avance::llegaron(const QString& ruta, qint64 presentes, bool primero) {
    // A new attempt may start the file again from fewer bytes: the total follows it down.
    qint64& antes = enCurso_[ruta];
    hecho_ = sumaSaturada(hecho_ - antes, presentes);
    antes = presentes;
    const qint64 porcentaje = porcentajeDe(hecho_, total_);
    const Milisegundos ahora = reloj_.ahora();
    // Within 250 ms at an unchanged percentage nothing is published, but hecho_ is already
    // updated, so the next report shows these bytes too.
    if (!primero && porcentaje == ultimoPorcentaje_ && ultimaVez_ &&
        ahora - *ultimaVez_ <= intervaloProgreso)
        return;
    ultimoPorcentaje_ = porcentaje;
    ultimaVez_ = ahora;
    estado_.bytesHechos = hecho_;
    estado_.bytesTotales = total_;
    estado_.ponerEstado(std::nullopt, textoProgreso(ruta, hecho_, total_), porcentaje);
}
