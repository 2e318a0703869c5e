/*
 * Puts a message handler in front of the current one while a guard lives: "qt.qpa" messages are
 * held in a list, a fatal one ends the process, and others pass straight on. The handler is a
 * plain function, so its state is global and only one guard may live at a time; a second would
 * store vigilar as its own predecessor and recurse without end.
 */
#include "app/sin_pantalla.h"

#include "app/registro.h"

#include <QList>
#include <QMessageLogContext>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Retenido {
    QtMsgType tipo;
    // A copy, because the context's pointer need not outlive the handler's call.
    QByteArray categoria;
    QString texto;
};

QMutex cerrojo;
QtMessageHandler anterior = nullptr;
QList<Retenido> retenidos;

void alFallar() {
    const QString linea = GuardiaPantalla::mensaje(qEnvironmentVariable("DISPLAY"),
                                                   qEnvironmentVariable("WAYLAND_DISPLAY"));
    std::fprintf(stderr, "%s\n", linea.toUtf8().constData());
    Registro(Registro::archivoPorDefecto()).anotar(linea);
    // Inside QApplication's constructor: neither its destructor nor the exit handlers of a
    // half-made application may run.
    std::fflush(stdout);
    std::_Exit(GuardiaPantalla::salida);
}

void vigilar(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    // Tested before the category, so that a fatal message from "qt.qpa" itself is acted on and not
    // held.
    if (tipo == QtFatalMsg)
        alFallar();
    // The platform plugins say why they could not connect; that is what the Spanish line
    // says instead.
    const char* categoria = contexto.category ? contexto.category : "";
    if (std::strncmp(categoria, "qt.qpa", 6) == 0) {
        QMutexLocker bloqueo(&cerrojo);
        retenidos.append({tipo, categoria, texto});
        return;
    }
    anterior(tipo, contexto, texto);
}

} // namespace

GuardiaPantalla::GuardiaPantalla() {
    anterior = qInstallMessageHandler(vigilar);
}

GuardiaPantalla::~GuardiaPantalla() {
    // Restored before the lock is taken: a "qt.qpa" message raised during the replay would
    // otherwise re-enter vigilar and wait for the mutex held here.
    qInstallMessageHandler(anterior);
    QMutexLocker bloqueo(&cerrojo);
    for (const Retenido& r : std::as_const(retenidos)) {
        const QMessageLogContext contexto(nullptr, 0, nullptr, r.categoria.constData());
        anterior(r.tipo, contexto, r.texto);
    }
    retenidos.clear();
}

QString GuardiaPantalla::mensaje(const QString& display, const QString& wayland) {
    auto valor = [](const QString& texto) {
        return texto.isEmpty() ? QStringLiteral("sin valor") : texto;
    };
    return QStringLiteral("No se pudo abrir ninguna pantalla (DISPLAY: %1, WAYLAND_DISPLAY: %2); "
                          "sin escritorio, el juego se actualiza con --actualizar.")
        .arg(valor(display), valor(wayland));
}
