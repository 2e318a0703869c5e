#include "ui/foco_teclado.h"

#include "dibujo/colores.h"
#include "dibujo/primitivas.h"

#include <QPainter>

#include <algorithm>

FocoTeclado::FocoTeclado(const std::vector<Zona>& zonas, std::function<void()> avisar,
                         std::function<void(qsizetype)> anunciar)
    : zonas_(zonas), avisar_(std::move(avisar)), anunciar_(std::move(anunciar)) {}

void FocoTeclado::mover(int paso) {
    // The enabled controls in drawing order, which is the window's reading order.
    std::vector<qsizetype> activas;
    for (qsizetype i = 0; i < qsizetype(zonas_.size()); ++i) {
        if (zonas_[size_t(i)].activa)
            activas.push_back(i);
    }
    // The first key press starts at the first (or, backwards, the last) control.
    const bool seguia = visible_;
    visible_ = true;
    if (activas.empty()) {
        foco_.reset();
        avisar_();
        return;
    }
    const qsizetype actual = indice();
    const auto donde = std::find(activas.begin(), activas.end(), actual);
    const qsizetype n = qsizetype(activas.size());
    qsizetype k = paso > 0 ? 0 : n - 1;
    if (donde != activas.end() && seguia)
        k = ((donde - activas.begin()) + paso + n) % n;
    poner(activas[size_t(k)]);
    avisar_();
}

void FocoTeclado::poner(qsizetype zona) {
    int orden = 0;
    for (qsizetype i = 0; i < zona; ++i)
        orden += zonas_[size_t(i)].id == zonas_[size_t(zona)].id;
    foco_ = Foco{zonas_[size_t(zona)].id, orden, {}};
    recordarSiguientes(zona);
    anunciar_(zona);
}

void FocoTeclado::recordarSiguientes(qsizetype zona) {
    const qsizetype n = qsizetype(zonas_.size());
    foco_->siguientes.clear();
    for (qsizetype paso = 1; paso < n; ++paso)
        foco_->siguientes.append(zonas_[size_t((zona + paso) % n)].id);
}

void FocoTeclado::seguir() {
    if (!foco_ || zonas_.empty())
        return;
    const qsizetype actual = indice();
    if (actual >= 0 && zonas_[size_t(actual)].activa) {
        recordarSiguientes(actual);
        return;
    }
    // The control was disabled under the ring (REPARAR once its run starts) or went away: the
    // ring goes on to the next enabled control in the reading order that the player last saw.
    for (const QString& id : std::as_const(foco_->siguientes)) {
        for (qsizetype i = 0; i < qsizetype(zonas_.size()); ++i) {
            if (zonas_[size_t(i)].id == id && zonas_[size_t(i)].activa) {
                poner(i);
                return;
            }
        }
    }
}

qsizetype FocoTeclado::indice() const {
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

void FocoTeclado::dibujar(QPainter& p, bool conTeclado) const {
    if (!visible_ || !conTeclado)
        return;
    if (const qsizetype i = indice(); i >= 0 && zonas_[size_t(i)].activa)
        borde(p, zonas_[size_t(i)].rect.adjusted(-4, -4, 4, 4), Col::gold2, 1.5);
}

void FocoTeclado::ocultar() {
    if (!visible_)
        return;
    visible_ = false;
    avisar_();
}
