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
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

/// The median of the values (of the two in the middle, for an even count).
inline double mediana(std::vector<double> valores) {
    std::sort(valores.begin(), valores.end());
    const std::size_t n = valores.size();
    return n % 2 ? valores[n / 2] : (valores[n / 2 - 1] + valores[n / 2]) / 2;
}

/// Wall and CPU seconds of one run.
struct Medida {
    double pared = 0;
    double cpu = 0;
};

/// The median of each figure over the runs, taken apart.
inline Medida mediana(const std::vector<Medida>& medidas) {
    const auto medio = [&medidas](double Medida::*campo) {
        std::vector<double> valores;
        for (const Medida& medida : medidas)
            valores.push_back(medida.*campo);
        return mediana(std::move(valores));
    };
    return {medio(&Medida::pared), medio(&Medida::cpu)};
}

/// CLOCK_MONOTONIC in nanoseconds, the clock a preloaded hook of a child can read too.
inline qint64 ahoraNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

inline double segundos(timeval t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

/// User and system time of this process (RUSAGE_SELF) or of its waited-for children.
inline double cpu(int quien = RUSAGE_SELF) {
    rusage uso{};
    ::getrusage(quien, &uso);
    return segundos(uso.ru_utime) + segundos(uso.ru_stime);
}

/// One run of a program as this process's own child, so that its times and memory are its own.
struct Hijo {
    /// ahoraNs() at the fork.
    qint64 inicioNs = 0;
    double segundos = 0;
    /// User and system time.
    double cpu = 0;
    long picoKiB = 0;
};

/// Runs orden (its program looked up in PATH) with entorno's "NAME=value" texts added to its
/// environment and its standard output, and with callarErrores its errors, sent to /dev/null;
/// aborts the benchmark when it fails.
inline Hijo correrHijo(const QStringList& orden, const QList<QByteArray>& entorno = {},
                       bool callarErrores = false) {
    std::vector<QByteArray> textos;
    for (const QString& parte : orden)
        textos.push_back(QFile::encodeName(parte));
    std::vector<char*> argumentos;
    for (QByteArray& texto : textos)
        argumentos.push_back(texto.data());
    argumentos.push_back(nullptr);
    std::fflush(stdout); // the child would print what is still buffered once more
    Hijo hijo;
    hijo.inicioNs = ahoraNs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const QByteArray& variable : entorno)
            ::putenv(const_cast<char*>(variable.constData()));
        ::freopen("/dev/null", "w", stdout);
        if (callarErrores)
            ::freopen("/dev/null", "w", stderr);
        ::execvp(argumentos[0], argumentos.data());
        ::_exit(127);
    }
    int estado = 0;
    rusage uso{};
    ::wait4(pid, &estado, 0, &uso);
    hijo.segundos = double(ahoraNs() - hijo.inicioNs) / 1e9;
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        std::fprintf(stderr, "%s failed (%d)\n", argumentos[0], estado);
        std::exit(1);
    }
    hijo.cpu = segundos(uso.ru_utime) + segundos(uso.ru_stime);
    hijo.picoKiB = uso.ru_maxrss;
    return hijo;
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
