#pragma once

// Helpers shared by the benchmark programs: scratch trees, timing and running other programs.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace banco {

/// The argument at position i as a number, or the default.
inline qint64 argumento(int argc, char* argv[], int i, qint64 defecto) {
    return argc > i ? std::atoll(argv[i]) : defecto;
}

/// Writes a file of pseudo-random bytes (incompressible, so no layer can shortcut it).
inline void escribirAleatorio(const QString& ruta, qint64 bytes, quint64 semilla) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ruta));
        std::exit(1);
    }
    QByteArray bloque(1 << 20, Qt::Uninitialized);
    quint64 x = semilla * 0x9E3779B97F4A7C15ull + 1;
    for (qint64 hecho = 0; hecho < bytes;) {
        const qint64 n = std::min<qint64>(bloque.size(), bytes - hecho);
        auto* palabras = reinterpret_cast<quint64*>(bloque.data());
        for (qsizetype i = 0; i < (n + 7) / 8; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            palabras[i] = x;
        }
        archivo.write(bloque.constData(), n);
        hecho += n;
    }
}

/// Lays out `archivos` files of `bytes` each below carpeta, 100 per sub-folder; answers their
/// relative paths.
inline QStringList crearArbol(const QString& carpeta, int archivos, qint64 bytes) {
    QStringList rutas;
    for (int i = 0; i < archivos; ++i) {
        const QString relativa = QStringLiteral("datos/%1/archivo%2.bin").arg(i / 100).arg(i);
        QDir().mkpath(QFileInfo(carpeta + u'/' + relativa).path());
        escribirAleatorio(carpeta + u'/' + relativa, bytes, quint64(i) + 1);
        rutas.append(relativa);
    }
    return rutas;
}

/// Best wall time of `veces` runs, in seconds.
inline double mejorTiempo(int veces, const std::function<void()>& accion) {
    double mejor = 1e300;
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        accion();
        mejor = std::min(mejor, reloj.nsecsElapsed() / 1e9);
    }
    return mejor;
}

/// Runs a program to its end; aborts the benchmark when it fails.
inline void
ejecutar(const QString& programa, const QStringList& argumentos,
         const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment()) {
    QProcess proceso;
    proceso.setProcessEnvironment(entorno);
    proceso.setStandardOutputFile(QProcess::nullDevice());
    proceso.start(programa, argumentos);
    if (!proceso.waitForFinished(-1) || proceso.exitStatus() != QProcess::NormalExit ||
        proceso.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(programa),
                     proceso.readAllStandardError().constData());
        std::exit(1);
    }
}

/// Runs a shell command line to its end; aborts the benchmark when it fails.
inline void shell(const QString& orden) {
    ejecutar(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), orden});
}

inline void informe(const char* que, double nuestro, double referencia, const char* meta) {
    std::printf("%s: launcher %.3f s, reference %.3f s, ratio %.2f (goal %s)\n", que, nuestro,
                referencia, referencia / nuestro, meta);
}

} // namespace banco
