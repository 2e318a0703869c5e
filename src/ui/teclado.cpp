#include "ui/accesible.h"
#include "ui/dibujo/colores.h"
#include "ui/dibujo/primitivas.h"
#include "ui/vista_launcher.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

void VistaLauncher::keyPressEvent(QKeyEvent* evento) {
    const int tecla = evento->key();
    const bool intro = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    if (!intro && tecla != Qt::Key_Space) {
        QWidget::keyPressEvent(evento);
        return;
    }
    // Return and Space act on the control the ring shows; without a ring Return plays.
    qsizetype indice = anilloVisible_ ? indiceConFoco() : -1;
    if (indice < 0 && intro) {
        for (qsizetype i = 0; i < qsizetype(zonas_.size()); ++i) {
            if (zonas_[size_t(i)].id == QStringLiteral("play"))
                indice = i;
        }
    }
    if (indice >= 0)
        pulsarZona(indice);
}

bool VistaLauncher::focusNextPrevChild(bool siguiente) {
    moverFoco(siguiente ? 1 : -1);
    return true;
}

void VistaLauncher::moverFoco(int paso) {
    // The enabled controls in drawing order, which is the window's reading order.
    std::vector<qsizetype> activas;
    for (qsizetype i = 0; i < qsizetype(zonas_.size()); ++i) {
        if (zonas_[size_t(i)].activa)
            activas.push_back(i);
    }
    // The first key press starts at the first (or, backwards, the last) control.
    const bool seguia = anilloVisible_;
    anilloVisible_ = true;
    if (activas.empty()) {
        foco_.reset();
        update();
        return;
    }
    const qsizetype actual = indiceConFoco();
    const auto donde = std::find(activas.begin(), activas.end(), actual);
    const qsizetype n = qsizetype(activas.size());
    qsizetype k = paso > 0 ? 0 : n - 1;
    if (donde != activas.end() && seguia)
        k = ((donde - activas.begin()) + paso + n) % n;
    ponerFoco(activas[size_t(k)]);
    update();
}

void VistaLauncher::ponerFoco(qsizetype indice) {
    int orden = 0;
    for (qsizetype i = 0; i < indice; ++i)
        orden += zonas_[size_t(i)].id == zonas_[size_t(indice)].id;
    foco_ = Foco{zonas_[size_t(indice)].id, orden, {}};
    recordarSiguientes(indice);
    anunciarFoco(*this, indice);
}

void VistaLauncher::recordarSiguientes(qsizetype indice) {
    const qsizetype n = qsizetype(zonas_.size());
    foco_->siguientes.clear();
    for (qsizetype paso = 1; paso < n; ++paso)
        foco_->siguientes.append(zonas_[size_t((indice + paso) % n)].id);
}

void VistaLauncher::seguirFoco() {
    if (!foco_ || zonas_.empty())
        return;
    const qsizetype actual = indiceConFoco();
    if (actual >= 0 && zonas_[size_t(actual)].activa) {
        recordarSiguientes(actual);
        return;
    }
    // The control was disabled under the ring (REPARAR once its run starts) or went away: the
    // ring goes on to the next enabled control in the reading order that the player last saw.
    for (const QString& id : std::as_const(foco_->siguientes)) {
        for (qsizetype i = 0; i < qsizetype(zonas_.size()); ++i) {
            if (zonas_[size_t(i)].id == id && zonas_[size_t(i)].activa) {
                ponerFoco(i);
                return;
            }
        }
    }
}

qsizetype VistaLauncher::indiceConFoco() const {
    if (!foco_)
        return -1;
    int orden = 0;
    for (qsizetype i = 0; i < qsizetype(zonas_.size()); ++i) {
        if (zonas_[size_t(i)].id != foco_->id)
            continue;
        if (orden++ == foco_->orden)
            return i;
    }
    return -1;
}

const Zona* VistaLauncher::zonaConFoco() const {
    const qsizetype indice = indiceConFoco();
    return indice < 0 ? nullptr : &zonas_[size_t(indice)];
}

void VistaLauncher::pulsarZona(qsizetype indice) {
    if (indice < 0 || indice >= qsizetype(zonas_.size()))
        return;
    const Zona& zona = zonas_[size_t(indice)];
    if (!zona.activa || !zona.accion)
        return;
    // The action may redraw (and so rebuild the zone list): run a copy.
    const std::function<void()> accion = zona.accion;
    accion();
}

void VistaLauncher::dibujarAnillo(QPainter& p) {
    if (!anilloVisible_ || !hasFocus())
        return;
    if (const Zona* z = zonaConFoco(); z && z->activa)
        borde(p, z->rect.adjusted(-4, -4, 4, 4), Col::gold2, 1.5);
}

void VistaLauncher::ocultarAnillo() {
    if (!anilloVisible_)
        return;
    anilloVisible_ = false;
    update();
}
