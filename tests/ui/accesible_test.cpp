// What a screen reader gets from the launcher view: the state it shows, as accessible objects,
// and the events that tell of its changes.

#include "support/carpeta_temporal.h"
#include "ui/accesible.h"
#include "ui/vista_launcher.h"

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct Evento {
    QAccessible::Event tipo;
    int hijo;
    QString nombre; ///< the child's name when the event was sent
    QVariant valor;

    bool operator==(const Evento&) const = default;
};

void PrintTo(const Evento& e, std::ostream* os) {
    *os << (e.tipo == QAccessible::NameChanged ? "name" : "value") << " of " << e.hijo << ": "
        << e.nombre.toStdString() << " " << e.valor.toString().toStdString();
}

std::vector<Evento>* oidos = nullptr;
const QObject* escuchada = nullptr;

void oir(QAccessibleEvent* evento) {
    if (!oidos || evento->object() != escuchada)
        return;
    if (evento->type() != QAccessible::NameChanged && evento->type() != QAccessible::ValueChanged)
        return;
    QAccessibleInterface* hijo = evento->accessibleInterface();
    QVariant valor;
    if (evento->type() == QAccessible::ValueChanged)
        valor = static_cast<QAccessibleValueChangeEvent*>(evento)->value();
    oidos->push_back(
        {evento->type(), evento->child(), hijo ? hijo->text(QAccessible::Name) : QString(), valor});
}

// One state of the launcher as the engines leave it, and what a reader gets from it.
struct Caso {
    const char* nombre;
    bool ocupado, fallo;
    QString estado, detalle;
    qint64 porcentaje;
    bool servidorConocido, servidorOnline;
    qint64 jugadores;
    // The five names, the bar's value and the text beside it.
    QStringList nombres;
    int progreso;
    QString porcentajeLeido;
};

const Caso casos[] = {
    {"actualizando",
     true,
     false,
     "Descargando actualización…",
     "pack/root.pck  ·  412.6 / 1231.5 MB",
     34,
     false,
     false,
     0,
     {"Descargando actualización…", "pack/root.pck  ·  412.6 / 1231.5 MB",
      "Progreso de la actualización", "Servidor: desconocido", "Jugadores online: desconocido"},
     34,
     "34%"},
    {"listo",
     false,
     false,
     "¡Listo para jugar!",
     "",
     100,
     true,
     true,
     57,
     {"¡Listo para jugar!", "", "Progreso de la actualización", "Servidor: Online",
      "Jugadores online: 57"},
     100,
     "100%"},
    {"fallido",
     false,
     true,
     "No se pudo actualizar",
     // A quoted path with a direction override is read as it is drawn, escaped.
     "pack/\u202Ekcp.exe: Conexión rechazada",
     150,
     true,
     false,
     0,
     {"No se pudo actualizar", "pack/\\u202ekcp.exe: Conexión rechazada",
      "Progreso de la actualización", "Servidor: Apagado", "Jugadores online: 0"},
     100,
     "150%"},
};

class Accesible : public testing::Test {
protected:
    Accesible() : estado(Config{}), vista(new VistaLauncher(estado)) {
        estado.noticias = {{QStringLiteral("Parche 1.0"), QStringLiteral("Mantenimiento"),
                            QStringLiteral("12 ene"), QStringLiteral("https://a.example/")}};
        auto* disposicion = new QVBoxLayout(&ventana);
        disposicion->setContentsMargins(0, 0, 0, 0);
        disposicion->addWidget(vista);
        ventana.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&ventana));
        // Where the platform's bridge would take them to the reader. (Qt drops every event
        // while no bridge is active, as on the offscreen platform.)
        vista->anuncioEstado().enviar = oir;
        oidos = &eventos;
        escuchada = vista;
        // The first report only takes note of what is shown.
        estado.avisar(Cambio::todo);
        pintar();
    }
    ~Accesible() override {
        oidos = nullptr;
        escuchada = nullptr;
    }

    void pintar() {
        QImage imagen(vista->size(), QImage::Format_RGB32);
        vista->render(&imagen);
    }

    // As the engines do: fields first, then the report that asks for the redraw.
    void poner(const Caso& caso) {
        estado.ocupado = caso.ocupado;
        estado.fallo = caso.fallo;
        estado.servidorConocido = caso.servidorConocido;
        estado.servidorOnline = caso.servidorOnline;
        estado.jugadores = caso.jugadores;
        estado.ponerEstado(caso.estado, caso.detalle, caso.porcentaje);
        pintar();
    }

    SoporteTemporal datos;
    EstadoLauncher estado;
    QWidget ventana;
    VistaLauncher* vista; // the window owns it
    std::vector<Evento> eventos;
};

TEST_F(Accesible, ElLectorOyeElEstadoEnCadaSituacion) {
    QAccessibleInterface* raiz = QAccessible::queryAccessibleInterface(vista);
    ASSERT_TRUE(raiz);
    const QAccessible::Role papeles[] = {QAccessible::StatusBar, QAccessible::StaticText,
                                         QAccessible::ProgressBar, QAccessible::StaticText,
                                         QAccessible::StaticText};
    QStringList antes = {"Buscando actualizaciones…", "", "Progreso de la actualización",
                         "Servidor: desconocido", "Jugadores online: desconocido"};
    QString porcentajeAntes = QStringLiteral("0%");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        eventos.clear();
        poner(caso);
        for (int i = 0; i < datosLeidos; ++i) {
            SCOPED_TRACE(caso.nombres[i].toStdString());
            QAccessibleInterface* hijo = raiz->child(i);
            ASSERT_TRUE(hijo);
            EXPECT_EQ(raiz->indexOfChild(hijo), i);
            EXPECT_EQ(hijo->parent(), raiz);
            EXPECT_EQ(hijo->role(), papeles[i]);
            EXPECT_EQ(hijo->text(QAccessible::Name), caso.nombres[i]);
            EXPECT_TRUE(hijo->state().readOnly);
            // Where it is drawn, and found there by a reader that explores by pointer.
            const QRect r = hijo->rect();
            EXPECT_FALSE(r.isEmpty());
            EXPECT_TRUE(QRect(vista->mapToGlobal(QPoint(0, 0)), vista->size()).contains(r));
            EXPECT_EQ(raiz->childAt(r.center().x(), r.center().y()), hijo);
        }
        QAccessibleInterface* barra = raiz->child(int(Dato::progreso));
        ASSERT_TRUE(barra->valueInterface());
        EXPECT_EQ(barra->valueInterface()->currentValue().toInt(), caso.progreso);
        EXPECT_EQ(barra->valueInterface()->minimumValue().toInt(), 0);
        EXPECT_EQ(barra->valueInterface()->maximumValue().toInt(), 100);
        EXPECT_EQ(barra->text(QAccessible::Value), caso.porcentajeLeido);
        EXPECT_FALSE(raiz->child(int(Dato::estado))->valueInterface());

        // One name change for each text that changed, with the new text; one value change
        // when the percentage changed.
        std::vector<Evento> esperados;
        for (int i = 0; i < datosLeidos; ++i) {
            if (caso.nombres[i] != antes[i])
                esperados.push_back({QAccessible::NameChanged, i, caso.nombres[i], {}});
        }
        if (caso.porcentajeLeido != porcentajeAntes)
            esperados.push_back({QAccessible::ValueChanged, int(Dato::progreso),
                                 QStringLiteral("Progreso de la actualización"),
                                 QVariant(qint64(caso.progreso))});
        EXPECT_EQ(eventos, esperados);

        // The same report again tells of nothing.
        eventos.clear();
        poner(caso);
        EXPECT_TRUE(eventos.empty());
        antes = caso.nombres;
        porcentajeAntes = caso.porcentajeLeido;
    }
}

TEST_F(Accesible, UnaNoticiaDiceSuCategoriaYSuFecha) {
    QAccessibleInterface* raiz = QAccessible::queryAccessibleInterface(vista);
    bool vista_ = false;
    for (int i = primeraZonaAccesible; i < raiz->childCount(); ++i) {
        QAccessibleInterface* hijo = raiz->child(i);
        if (hijo->text(QAccessible::Name) != QStringLiteral("Parche 1.0"))
            continue;
        vista_ = true;
        EXPECT_EQ(hijo->role(), QAccessible::Link);
        EXPECT_EQ(hijo->text(QAccessible::Description), QStringLiteral("Mantenimiento, 12 ene"));
    }
    EXPECT_TRUE(vista_);
}

} // namespace
