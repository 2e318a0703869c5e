#include "ui/zona.h"

#include <ranges>

namespace {

// QRectF::contains counts the right and bottom edges as inside; a zone does not.
bool dentro(const QRectF& rect, QPointF punto) {
    return rect.left() <= punto.x() && punto.x() < rect.right() && rect.top() <= punto.y() &&
           punto.y() < rect.bottom();
}

} // namespace

const Zona* zonaEn(const std::vector<Zona>& zonas, QPointF punto) {
    for (const Zona& zona : std::views::reverse(zonas)) {
        if (dentro(zona.rect, punto))
            return &zona;
    }
    return nullptr;
}
