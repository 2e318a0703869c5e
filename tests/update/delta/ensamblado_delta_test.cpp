#include "support/carpeta_temporal.h"
#include "support/resumen.h"
#include "support/zsync_prueba.h"
#include "update/delta/ensamblado_delta.h"
#include "update/delta/llegadas.h"
#include "update/delta/plan_delta.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

namespace {

constexpr qint64 tamBloque = 4096;

/// A new file of some 12 MiB, more than the assembly holds at once, and where each of its
/// blocks comes from: runs found in the old file (shifted, so they merge into large pieces),
/// blocks already in the part file, blocks still to fetch, and a short last block found at the
/// old file's end, whose missing bytes are zeros.
struct Montaje {
    CarpetaTemporal carpeta;
    QByteArray viejo = bytesAleatorios(12 << 20, 1);
    QByteArray nuevo;
    OrigenBloques origen{3001};
    qint64 largo = 3000 * tamBloque + 1000;
    QString rutaViejo = carpeta.escribir(QStringLiteral("viejo.pck"), viejo);
    QString parte = carpeta.ruta(QStringLiteral("nuevo.pck.part"));
    /// What the fetch brings, in file order.
    QList<RangoBytes> faltan;

    Montaje() {
        const QByteArray otros = bytesAleatorios(largo, 2);
        // Garbage in the part file wherever the assembly must write, and past the end.
        QByteArray enParte(largo + 5000, '\xEE');
        for (qint64 b = 0; b < origen.bloques(); ++b) {
            const qint64 n = std::min(tamBloque, largo - b * tamBloque);
            qint64 fuente = b < 1500 ? 37 + b * tamBloque : 9000 + b * tamBloque;
            if (b % 700 == 10 || b == 2999)
                fuente = OrigenBloques::falta;
            else if (b % 900 == 20 || b == 0)
                fuente = OrigenBloques::enParte;
            else if (b == 3000)
                fuente = viejo.size() - 500;
            origen.poner(b, fuente);
            QByteArray bloque = fuente >= 0 ? viejo.mid(fuente, n) : otros.mid(b * tamBloque, n);
            bloque.append(QByteArray(n - bloque.size(), '\0'));
            if (fuente == OrigenBloques::enParte)
                enParte.replace(b * tamBloque, n, bloque);
            nuevo += bloque;
        }
        carpeta.escribir(QStringLiteral("nuevo.pck.part"), enParte);
        faltan = rangosQueFaltan(origen, tamBloque, largo);
    }

    /// The assembly on a thread of its own, as the launcher runs it beside the fetch.
    std::future<Ensamblado> empezar(Llegadas& llegadas, std::stop_token parar = {},
                                    QString viejoUsado = {}, QString parteUsada = {}) {
        return std::async(std::launch::async, [=, this, &llegadas] {
            return ensamblarDelta(viejoUsado.isEmpty() ? rutaViejo : viejoUsado,
                                  parteUsada.isEmpty() ? parte : parteUsada, origen, tamBloque,
                                  largo, llegadas, parar);
        });
    }

    /// Waits until the part file holds the new file up to `hasta`: the assembly has written
    /// every piece before that place.
    void esperarEscrito(qint64 hasta) const {
        QElapsedTimer espera;
        espera.start();
        for (;;) {
            QFile archivo(parte);
            ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
            if (archivo.read(hasta) == nuevo.first(hasta))
                return;
            ASSERT_LT(espera.elapsed(), 30'000) << "nothing written before " << hasta;
            QThread::msleep(2);
        }
    }

    /// Writes a range of the new file into the part file, as the fetch does, and says so.
    void traer(RangoBytes rango, Llegadas& llegadas) {
        QFile archivo(parte);
        ASSERT_TRUE(archivo.open(QIODevice::ReadWrite));
        ASSERT_TRUE(archivo.seek(rango.inicio));
        ASSERT_EQ(archivo.write(nuevo.mid(rango.inicio, rango.largo())), rango.largo());
        archivo.close();
        llegadas.llego(rango);
    }
};

bool terminado(const std::future<Ensamblado>& enCurso) {
    return enCurso.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TEST(EnsambladoDelta, LosRangosQueLleganFueraDeTurnoDejanLosBytesJustos) {
    enum class Orden { enOrden, alReves, porMitadesLaSegundaAntes };
    const struct {
        const char* nombre;
        Orden orden;
    } casos[] = {
        {"en orden", Orden::enOrden},
        {"al revés", Orden::alReves},
        {"por mitades, la segunda antes", Orden::porMitadesLaSegundaAntes},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Montaje montaje;
        ASSERT_GE(montaje.faltan.size(), 5);
        QList<RangoBytes> llegan;
        for (const RangoBytes& rango : montaje.faltan) {
            if (caso.orden != Orden::porMitadesLaSegundaAntes) {
                llegan.append(rango);
                continue;
            }
            const qint64 mitad = rango.inicio + rango.largo() / 2;
            llegan.append({mitad, rango.fin});
            llegan.append({rango.inicio, mitad});
        }
        if (caso.orden == Orden::alReves)
            std::reverse(llegan.begin(), llegan.end());
        Llegadas llegadas;

        std::future<Ensamblado> enCurso = montaje.empezar(llegadas);
        QList<RangoBytes> pendientes = llegan;
        for (const RangoBytes& rango : llegan) {
            // Some block has no source yet: the file cannot be complete.
            ASSERT_FALSE(terminado(enCurso));
            // The first piece still missing is the one the assembly waits for: its bytes reach
            // the part file only once everything before them is written.
            if (std::none_of(pendientes.begin(), pendientes.end(),
                             [&](const RangoBytes& otro) { return otro.inicio < rango.inicio; }))
                montaje.esperarEscrito(rango.inicio);
            montaje.traer(rango, llegadas);
            pendientes.removeOne(rango);
        }
        const Ensamblado ensamblado = enCurso.get();

        EXPECT_EQ(ensamblado.error, QString());
        EXPECT_EQ(ensamblado.hash, sha256(montaje.nuevo));
        EXPECT_TRUE(montaje.carpeta.leer(QStringLiteral("nuevo.pck.part")) == montaje.nuevo);
    }
}

TEST(EnsambladoDelta, UnFalloEnCualquierHiloTerminaConSuMotivo) {
    const CarpetaTemporal otra;
    const struct {
        const char* nombre;
        QString viejo;
        QString parte;
        /// The fetch ends at once, without bringing anything.
        bool terminaLaDescarga;
        QString motivo;
    } casos[] = {
        // The first write of a block found in the old file fails, on the writing thread.
        {"escritura",
         {},
         QStringLiteral("/dev/full"),
         false,
         QStringLiteral("No queda espacio en el dispositivo")},
        // The first read of the old file fails, on the reading thread.
        {"lectura", otra.ruta(), {}, false, QStringLiteral("Es un directorio")},
        // A fetch that returned without some range must not leave the assembly waiting for it.
        {"descarga incompleta",
         {},
         {},
         true,
         QStringLiteral("la descarga terminó sin traer todos los bloques")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        if (!caso.parte.isEmpty() && !QFileInfo::exists(caso.parte))
            continue;
        Montaje montaje;
        Llegadas llegadas;
        std::future<Ensamblado> enCurso = montaje.empezar(llegadas, {}, caso.viejo, caso.parte);
        if (caso.terminaLaDescarga)
            llegadas.terminar();

        // Otherwise nothing is fetched: the failure alone must stop the threads that wait.
        const Ensamblado ensamblado = enCurso.get();

        EXPECT_EQ(ensamblado.error, caso.motivo);
        EXPECT_EQ(ensamblado.hash, QString());
    }
}

TEST(EnsambladoDelta, AlPararseTerminanTodosSusHilos) {
    const struct {
        const char* nombre;
        bool antes;
    } casos[] = {
        {"antes de empezar", true},
        {"mientras espera un rango", false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Montaje montaje;
        const QByteArray antes = montaje.carpeta.leer(QStringLiteral("nuevo.pck.part"));
        Llegadas llegadas;
        std::stop_source parar;
        if (caso.antes)
            parar.request_stop();

        std::future<Ensamblado> enCurso = montaje.empezar(llegadas, parar.get_token());
        if (!caso.antes) {
            montaje.traer(montaje.faltan.front(), llegadas);
            ASSERT_FALSE(terminado(enCurso));
            parar.request_stop();
        }
        const Ensamblado ensamblado = enCurso.get();

        EXPECT_EQ(ensamblado.error, QStringLiteral("el ensamblado se interrumpió"));
        EXPECT_EQ(ensamblado.hash, QString());
        if (caso.antes) {
            EXPECT_TRUE(montaje.carpeta.leer(QStringLiteral("nuevo.pck.part")) == antes)
                << "nothing written";
        }
    }
}

} // namespace
