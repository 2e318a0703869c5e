#include "ui/accesible.h"

#include "ui/vista_launcher.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

// One drawn control, known by its place in the view's zone list; it reads the zone anew on
// every question, so it follows the view from one drawing pass to the next.
class AccesibleZona : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccesibleZona(VistaLauncher* vista, int indice) : vista_(vista), indice_(indice) {}

    bool isValid() const override { return zona() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return vista_ ? vista_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return vista_ ? QAccessible::queryAccessibleInterface(vista_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text cual) const override {
        const Zona* z = zona();
        return z && cual == QAccessible::Name ? z->nombre : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const Zona* z = zona();
        if (!z)
            return {};
        const QRect local = z->rect.toAlignedRect();
        return {vista_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override {
        const Zona* z = zona();
        return z && z->papel == Papel::enlace ? QAccessible::Link : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State estado;
        const Zona* z = zona();
        if (!z) {
            estado.invalid = true;
            return estado;
        }
        estado.disabled = !z->activa;
        estado.focusable = z->activa;
        estado.focused = vista_->hasFocus() && vista_->zonaConFoco() == z;
        return estado;
    }
    void* interface_cast(QAccessible::InterfaceType tipo) override {
        return tipo == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        const Zona* z = zona();
        return z && z->activa ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& accion) override {
        if (accion == pressAction() && vista_)
            vista_->pulsarZona(indice_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const Zona* zona() const {
        if (!vista_ || indice_ >= int(vista_->zonas().size()))
            return nullptr;
        return &vista_->zonas()[size_t(indice_)];
    }

    QPointer<VistaLauncher> vista_;
    int indice_;
};

// The view itself, whose children are its zones. Each child interface is made once per place
// in the list and registered with Qt's accessibility cache, which hands out stable ids.
class AccesibleVista : public QAccessibleWidget {
public:
    explicit AccesibleVista(VistaLauncher* vista)
        : QAccessibleWidget(vista, QAccessible::Client, QStringLiteral("VELMORA")) {}
    ~AccesibleVista() override {
        for (QAccessible::Id id : std::as_const(hijos_))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(vista()->zonas().size()); }
    QAccessibleInterface* child(int indice) const override {
        if (indice < 0 || indice >= childCount())
            return nullptr;
        auto ya = hijos_.constFind(indice);
        if (ya != hijos_.constEnd())
            return QAccessible::accessibleInterface(*ya);
        auto* nuevo = new AccesibleZona(vista(), indice);
        hijos_.insert(indice, QAccessible::registerAccessibleInterface(nuevo));
        return nuevo;
    }
    int indexOfChild(const QAccessibleInterface* hijo) const override {
        for (auto it = hijos_.constBegin(); it != hijos_.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == hijo)
                return it.key() < childCount() ? it.key() : -1;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPointF punto = vista()->mapFromGlobal(QPoint(x, y));
        const Zona* z = vista()->zona(punto);
        return z ? child(int(z - vista()->zonas().data())) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const Zona* z = vista()->zonaConFoco();
        return z && vista()->hasFocus() ? child(int(z - vista()->zonas().data())) : nullptr;
    }

private:
    VistaLauncher* vista() const { return static_cast<VistaLauncher*>(widget()); }

    mutable QHash<int, QAccessible::Id> hijos_;
};

QAccessibleInterface* fabrica(const QString& clase, QObject* objeto) {
    if (clase == QLatin1String("VistaLauncher")) {
        if (auto* vista = qobject_cast<VistaLauncher*>(objeto))
            return new AccesibleVista(vista);
    }
    return nullptr;
}

} // namespace

void instalarAccesibilidad() {
    static const bool instalada = [] {
        QAccessible::installFactory(fabrica);
        return true;
    }();
    (void)instalada;
}
