/*
 * Describes the view, which paints its contents itself, to assistive technology as a tree of
 * interfaces. Qt asks fabrica for a view's interface, and AccesibleVista makes its children on
 * demand: first the pieces of the state, then the drawn zones, numbered on from
 * primeraZonaAccesible. Children keep no copy of what they describe but look it up in the view for
 * each question. News travels the other way: anunciarFoco and AnuncioEstado::anunciar send events
 * that name a child by that same numbering, so both sides must agree on it.
 */
#include "ui/accesible.h"

#include "ui/vista_launcher.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QWindow>

#include <array>

namespace {

// Rounds outwards to whole pixels, so that a span from 10.4 to 20.2 becomes 10 to 21 and no drawn
// edge is cut off.
QRect enPantalla(const VistaLauncher& vista, const QRectF& rect) {
    const QRect local = rect.toAlignedRect();
    return {vista.mapToGlobal(local.topLeft()), local.size()};
}

Lectura leer(const VistaLauncher& vista) {
    return leerEstado(vista.estado(), QLocale::system());
}

// Something the view draws without a widget of its own: a leaf below the view's interface.
class AccesibleHoja : public QAccessibleInterface {
public:
    explicit AccesibleHoja(VistaLauncher* vista) : vista_(vista) {}

    // With no QObject behind it, Qt cannot look this interface up by object; it is reached through
    // its registered id or as a child of the view, which is why parent() has to name the view
    // itself.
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
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // Turns null when the view is destroyed, so an interface still held elsewhere can answer as
    // invalid instead of reaching into a dead widget.
    QPointer<VistaLauncher> vista_;
};

// One piece of the state that the view shows; it reads the state anew on every question.
class AccesibleDato : public AccesibleHoja, public QAccessibleValueInterface {
public:
    AccesibleDato(VistaLauncher* vista, Dato dato) : AccesibleHoja(vista), dato_(dato) {}

    bool isValid() const override { return vista_ != nullptr; }

    QString text(QAccessible::Text cual) const override {
        if (!vista_)
            return {};
        const Lectura lectura = leer(*vista_);
        if (cual == QAccessible::Name)
            return lectura.nombre(dato_);
        // Only the progress bar has a value apart from its name; the other pieces say all they
        // have in the name.
        if (cual == QAccessible::Value && dato_ == Dato::progreso)
            return lectura.porcentaje;
        return {};
    }
    QRect rect() const override {
        return vista_ ? enPantalla(*vista_, vista_->lugar(dato_)) : QRect();
    }
    QAccessible::Role role() const override {
        switch (dato_) {
        case Dato::estado:
            return QAccessible::StatusBar;
        case Dato::progreso:
            return QAccessible::ProgressBar;
        default:
            return QAccessible::StaticText;
        }
    }
    QAccessible::State state() const override {
        QAccessible::State estado;
        estado.invalid = !vista_;
        estado.readOnly = true;
        return estado;
    }
    void* interface_cast(QAccessible::InterfaceType tipo) override {
        // The cast to the exact base must come before the pointer becomes a void*: the second base
        // lies at another address than the object, and the caller converts the pointer straight
        // back to the type it asked for.
        return tipo == QAccessible::ValueInterface && dato_ == Dato::progreso
                   ? static_cast<QAccessibleValueInterface*>(this)
                   : nullptr;
    }

    QVariant currentValue() const override { return vista_ ? leer(*vista_).progreso : 0; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    Dato dato_;
};

// One drawn control, known by its place in the view's zone list; it reads the zone anew on
// every question, so it follows the view from one drawing pass to the next.
class AccesibleZona : public AccesibleHoja, public QAccessibleActionInterface {
public:
    AccesibleZona(VistaLauncher* vista, int indice) : AccesibleHoja(vista), indice_(indice) {}

    // Validity follows the zone list: if a drawing pass leaves fewer zones than this index needs,
    // the interface turns invalid, and it is valid again once the list is long enough.
    bool isValid() const override { return zona() != nullptr; }

    QString text(QAccessible::Text cual) const override {
        const Zona* z = zona();
        if (!z)
            return {};
        if (cual == QAccessible::Name)
            return z->nombre;
        return cual == QAccessible::Description ? z->descripcion : QString();
    }
    QRect rect() const override {
        const Zona* z = zona();
        return z ? enPantalla(*vista_, z->rect) : QRect();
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
        // Compares addresses, which works only while zonaConFoco answers with a pointer into the
        // list that zonas() returns. The view must also have the keyboard focus itself, or a zone
        // would be reported as focused in an inactive window.
        estado.focused = vista_->hasFocus() && vista_->zonaConFoco() == z;
        return estado;
    }
    void* interface_cast(QAccessible::InterfaceType tipo) override {
        return tipo == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        const Zona* z = zona();
        // An inactive zone offers no action, in step with its disabled state.
        return z && z->activa ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& accion) override {
        if (accion == pressAction() && vista_)
            vista_->pulsarZona(indice_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const Zona* zona() const {
        // The pointer given out is good only until the list is rebuilt, so callers fetch it for
        // each question and keep only the index.
        if (!vista_ || indice_ >= int(vista_->zonas().size()))
            return nullptr;
        return &vista_->zonas()[size_t(indice_)];
    }

    int indice_;
};

// The view itself, whose children are the pieces of the state and then its zones. Each child
// interface is made once per place and registered with Qt's accessibility cache, which hands
// out stable ids.
class AccesibleVista : public QAccessibleWidget {
public:
    explicit AccesibleVista(VistaLauncher* vista)
        : QAccessibleWidget(vista, QAccessible::Client, QStringLiteral("VELMORA")) {}
    ~AccesibleVista() override {
        // The registered children belong to Qt's cache, so they are deleted through their ids. An
        // id of 0 marks a piece that was never asked for.
        for (QAccessible::Id id : std::as_const(datos_)) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
        for (QAccessible::Id id : std::as_const(zonas_))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return primeraZonaAccesible + int(vista()->zonas().size()); }
    QAccessibleInterface* child(int indice) const override {
        if (indice < 0 || indice >= childCount())
            return nullptr;
        if (indice < primeraZonaAccesible) {
            // A reference to the slot, so that the id assigned below is remembered. The slots are
            // mutable because children are made inside this const method.
            QAccessible::Id& id = datos_[size_t(indice)];
            if (!id)
                id = QAccessible::registerAccessibleInterface(
                    new AccesibleDato(vista(), Dato(indice)));
            return QAccessible::accessibleInterface(id);
        }
        const int zona = indice - primeraZonaAccesible;
        // Entries stay when the zone list shrinks; if it grows again, the same place gets its old
        // interface and id back.
        auto ya = zonas_.constFind(zona);
        if (ya != zonas_.constEnd())
            return QAccessible::accessibleInterface(*ya);
        auto* nuevo = new AccesibleZona(vista(), zona);
        zonas_.insert(zona, QAccessible::registerAccessibleInterface(nuevo));
        return nuevo;
    }
    // Searches only the children already made, since no other interface can be one of them. A zone
    // whose place is now past the end of the list answers -1, matching childCount().
    int indexOfChild(const QAccessibleInterface* hijo) const override {
        for (int i = 0; i < primeraZonaAccesible; ++i) {
            if (datos_[size_t(i)] && QAccessible::accessibleInterface(datos_[size_t(i)]) == hijo)
                return i;
        }
        for (auto it = zonas_.constBegin(); it != zonas_.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == hijo)
                return it.key() < int(vista()->zonas().size()) ? primeraZonaAccesible + it.key()
                                                               : -1;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPointF punto = vista()->mapFromGlobal(QPoint(x, y));
        // Zones are tried before the pieces of the state, so a control wins where the two overlap.
        // The subtraction turns the zone's address into its index, which again needs a pointer
        // into the view's own list.
        if (const Zona* z = vista()->zona(punto))
            return child(primeraZonaAccesible + int(z - vista()->zonas().data()));
        for (int i = 0; i < primeraZonaAccesible; ++i) {
            if (vista()->lugar(Dato(i)).contains(punto))
                return child(i);
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const Zona* z = vista()->zonaConFoco();
        return z && vista()->hasFocus()
                   ? child(primeraZonaAccesible + int(z - vista()->zonas().data()))
                   : nullptr;
    }

private:
    VistaLauncher* vista() const { return static_cast<VistaLauncher*>(widget()); }

    mutable std::array<QAccessible::Id, primeraZonaAccesible> datos_{};
    // Keyed by place in the zone list; a hash rather than an array because the number of zones can
    // change between drawing passes.
    mutable QHash<int, QAccessible::Id> zonas_;
};

QAccessibleInterface* fabrica(const QString& clase, QObject* objeto) {
    if (clase == QLatin1String("VistaLauncher")) {
        if (auto* vista = qobject_cast<VistaLauncher*>(objeto))
            return new AccesibleVista(vista);
    }
    // Null tells Qt that this factory does not handle the class, and it goes on looking elsewhere.
    return nullptr;
}

} // namespace

void instalarAccesibilidad() {
    // The initialiser of a local static runs once, so repeated calls do not install the factory
    // again.
    static const bool instalada = [] {
        QAccessible::installFactory(fabrica);
        return true;
    }();
    (void)instalada;
}

void anunciarFoco(VistaLauncher& vista, qsizetype zona) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent evento(&vista, QAccessible::Focus);
    // The event is sent for the view and names the zone by child index: zone 2 is child
    // primeraZonaAccesible + 2, the one child() returns for that number.
    evento.setChild(primeraZonaAccesible + int(zona));
    QAccessible::updateAccessibility(&evento);
}

void AnuncioEstado::anunciar(VistaLauncher& vista) {
    // Not only while a reader listens: one that connects later must not hear of changes made
    // before, and the comparison costs a few short texts per redraw.
    Lectura ahora = leer(vista);
    // The first call has nothing to compare with, so it only stores the reading and announces
    // nothing.
    if (anterior_) {
        for (int i = 0; i < datosLeidos; ++i) {
            if (ahora.nombres[size_t(i)] == anterior_->nombres[size_t(i)])
                continue;
            QAccessibleEvent evento(&vista, QAccessible::NameChanged);
            // The position in nombres serves as the child index, which holds because child()
            // builds piece i from Dato(i).
            evento.setChild(i);
            enviar(&evento);
        }
        // The number and its text are compared separately, as readers are given both: either may
        // change without the other.
        if (ahora.progreso != anterior_->progreso || ahora.porcentaje != anterior_->porcentaje) {
            QAccessibleValueChangeEvent evento(&vista, ahora.progreso);
            evento.setChild(int(Dato::progreso));
            enviar(&evento);
        }
    }
    anterior_ = std::move(ahora);
}
