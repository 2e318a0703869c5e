// A real install against nginx under strace: the system calls themselves show that every file
// the launcher places has its bytes on the disk before it takes its name, and its folder's entry
// on the disk before the integrity cache vouches for it. Whatever the batching or threading of
// the flushes, a crash at any point leaves either the old file or the complete new one.

#include "support/carpeta_temporal.h"
#include "support/juego_publicado.h"
#include "support/resumen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

/// One system call of the trace: the trace's line numbers where it was entered and where it
/// returned (the same line unless another thread's calls came in between).
struct Llamada {
    QString nombre;
    QString argumentos;
    qsizetype inicio = 0;
    qsizetype fin = 0;
    QString resultado;
};

/// Reads the output of strace -f -y: calls that another thread interrupted are joined again
/// from their "unfinished" and "resumed" halves.
std::vector<Llamada> leerTraza(const QByteArray& texto) {
    static const QRegularExpression completa(QString::fromUtf8(R"(^(\w+)\((.*)\)\s+= (.*)$)"));
    static const QRegularExpression empezada(
        QString::fromUtf8(R"(^(\w+)\((.*) <unfinished \.\.\.>$)"));
    static const QRegularExpression reanudada(
        QString::fromUtf8(R"(^<\.\.\. (\w+) resumed>(.*)\)\s+= (.*)$)"));
    std::vector<Llamada> llamadas;
    QHash<QString, std::size_t> pendientes; // by thread id
    const QList<QByteArray> lineas = texto.split('\n');
    for (qsizetype numero = 0; numero < lineas.size(); ++numero) {
        const QString linea = QString::fromUtf8(lineas[numero]);
        const qsizetype espacio = linea.indexOf(u' ');
        if (espacio < 0)
            continue;
        const QString hilo = linea.left(espacio);
        const QString resto = linea.mid(espacio).trimmed();
        if (const auto m = reanudada.match(resto); m.hasMatch()) {
            if (!pendientes.contains(hilo))
                continue;
            Llamada& llamada = llamadas[pendientes.take(hilo)];
            llamada.argumentos += m.captured(2);
            llamada.fin = numero;
            llamada.resultado = m.captured(3);
        } else if (const auto e = empezada.match(resto); e.hasMatch()) {
            pendientes.insert(hilo, llamadas.size());
            llamadas.push_back({e.captured(1), e.captured(2), numero, -1, {}});
        } else if (const auto c = completa.match(resto); c.hasMatch()) {
            llamadas.push_back({c.captured(1), c.captured(2), numero, numero, c.captured(3)});
        }
    }
    return llamadas;
}

/// The path strace -y shows for the file descriptor that is a call's first argument.
QString rutaDelDescriptor(const Llamada& llamada) {
    static const QRegularExpression descriptor(QString::fromUtf8(R"(^\d+<([^>]*)>)"));
    return descriptor.match(llamada.argumentos).captured(1);
}

/// The two paths of a rename, renameat or renameat2, made absolute.
std::optional<std::pair<QString, QString>> rutasDelRenombre(const Llamada& llamada) {
    static const QRegularExpression dos(QString::fromUtf8(R"re(^"([^"]*)", "([^"]*)")re"));
    static const QRegularExpression cuatro(QString::fromUtf8(
        R"re(^[^<,]*(?:<([^>]*)>)?, "([^"]*)", [^<,]*(?:<([^>]*)>)?, "([^"]*)")re"));
    const auto absoluta = [](const QString& carpeta, const QString& ruta) {
        return QDir::isAbsolutePath(ruta) ? QDir::cleanPath(ruta)
                                          : QDir::cleanPath(carpeta + u'/' + ruta);
    };
    if (llamada.nombre == QStringLiteral("rename")) {
        const auto m = dos.match(llamada.argumentos);
        if (m.hasMatch())
            return std::pair{m.captured(1), m.captured(2)};
    } else if (llamada.nombre.startsWith(QStringLiteral("renameat"))) {
        const auto m = cuatro.match(llamada.argumentos);
        if (m.hasMatch())
            return std::pair{absoluta(m.captured(1), m.captured(2)),
                             absoluta(m.captured(3), m.captured(4))};
    }
    return std::nullopt;
}

bool esEscritura(const QString& nombre) {
    return nombre == QStringLiteral("write") || nombre == QStringLiteral("pwrite64") ||
           nombre == QStringLiteral("writev") || nombre.startsWith(QStringLiteral("pwritev"));
}

bool esVaciado(const QString& nombre) {
    return nombre == QStringLiteral("fsync") || nombre == QStringLiteral("fdatasync");
}

/// A flush of a whole file system, through a folder of the data folder: it covers every file
/// and folder there.
bool esVaciadoEntero(const Llamada& llamada, const QString& soporte) {
    return llamada.nombre == QStringLiteral("syncfs") && llamada.resultado == QStringLiteral("0") &&
           (rutaDelDescriptor(llamada) + u'/').startsWith(soporte + u'/');
}

TEST(Durabilidad, CadaArchivoColocadoLlegaAlDiscoAntesDeSuNombreYDeLaCache) {
    // Enough small files in three folders to fill more than one batch, one large file that
    // arrives in many writes, and one file that replaces an older copy.
    JuegoPublicado::Archivos archivos;
    for (int i = 0; i < 90; ++i)
        archivos.push_back({QStringLiteral("carpeta%1/f%2.dat").arg(i % 3).arg(i),
                            aleatorio(2048 + i * 37, quint32(i + 1))});
    archivos.push_back({QStringLiteral("pack/root.pck"), aleatorio(3'000'000, 500)});
    JuegoPublicado juego(QStringLiteral(VELMORA_MANIFIESTO), archivos);
    ASSERT_TRUE(juego.listo()) << juego.problema().toStdString();
    CarpetaTemporal app;
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), app.ruta("VELMORA")));
    app.escribir(QStringLiteral("launcher.cfg"), juego.configuracion("paralelas = 6\n"));
    const QString viejo = juego.instalado(QStringLiteral("carpeta0/f0.dat"));
    QDir().mkpath(QFileInfo(viejo).absolutePath());
    {
        QFile archivo(viejo);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write("la versión anterior");
    }
    const QString traza = app.ruta(QStringLiteral("traza.txt"));

    // LeakSanitizer cannot run under a tracer; the other suites look for leaks.
    qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":detect_leaks=0");
    const Ejecucion salida = juego.ejecutar(
        QStringLiteral("strace"),
        {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-s0"),
         QStringLiteral("-esignal=none"),
         QStringLiteral("-etrace=write,pwrite64,writev,pwritev,pwritev2,fsync,fdatasync,rename,"
                        "renameat,renameat2,syncfs"),
         QStringLiteral("-o"), traza, QStringLiteral("--"), app.ruta("VELMORA"),
         QStringLiteral("--actualizar")});
    if (salida.error.contains(QStringLiteral("strace: ")) &&
        salida.error.contains(QStringLiteral("ptrace")))
        GTEST_SKIP() << "this machine does not let strace trace: " << salida.error.toStdString();
    ASSERT_EQ(salida.codigo, 0) << salida.error.toStdString()
                                << salida.lineas.join(u'\n').toStdString();

    QFile archivoTraza(traza);
    ASSERT_TRUE(archivoTraza.open(QIODevice::ReadOnly));
    const std::vector<Llamada> llamadas = leerTraza(archivoTraza.readAll());
    ASSERT_FALSE(llamadas.empty());

    const QString cache = QDir::cleanPath(juego.instalado(QStringLiteral("launcher.cache")));
    const QString soporte = QFileInfo(cache).absolutePath();
    qsizetype cacheColocada = -1;
    for (const Llamada& llamada : llamadas)
        if (const auto rutas = rutasDelRenombre(llamada);
            rutas && rutas->second == cache && llamada.resultado == QStringLiteral("0"))
            cacheColocada = llamada.inicio;
    ASSERT_GE(cacheColocada, 0) << "the integrity cache was never saved";

    for (const auto& [ruta, contenido] : archivos) {
        SCOPED_TRACE(ruta.toStdString());
        const QString destino = QDir::cleanPath(juego.instalado(ruta));
        const QString parte = destino + QStringLiteral(".part");
        const QString carpeta = QFileInfo(destino).absolutePath();
        QFile instalado(destino);
        ASSERT_TRUE(instalado.open(QIODevice::ReadOnly));
        EXPECT_EQ(instalado.readAll(), contenido);

        // A flush of the whole file system counts for every file and folder on it.
        qsizetype ultimaEscritura = -1, renombre = -1, renombreFin = -1;
        std::vector<const Llamada*> vaciados, vaciadosCarpeta;
        for (const Llamada& llamada : llamadas) {
            const QString ruta = rutaDelDescriptor(llamada);
            const bool entero = esVaciadoEntero(llamada, soporte);
            if (esEscritura(llamada.nombre) && (ruta == parte || ruta == destino)) {
                ultimaEscritura = llamada.fin;
            } else if (const auto rutas = rutasDelRenombre(llamada);
                       rutas && *rutas == std::pair{parte, destino}) {
                renombre = llamada.inicio;
                renombreFin = llamada.fin;
            } else if (entero || (esVaciado(llamada.nombre) && ruta == parte &&
                                  llamada.resultado == QStringLiteral("0"))) {
                vaciados.push_back(&llamada);
            }
            if (entero || (esVaciado(llamada.nombre) && ruta == carpeta))
                vaciadosCarpeta.push_back(&llamada);
        }
        ASSERT_GE(ultimaEscritura, 0) << "no write to its part file";
        ASSERT_GE(renombre, 0) << "it never took its name from its part file";
        EXPECT_GT(renombre, ultimaEscritura) << "written after its move";
        // Batches are placed side by side: another batch's flush may overlap this one's.
        EXPECT_TRUE(std::any_of(vaciados.begin(), vaciados.end(), [&](const Llamada* v) {
            return v->inicio > ultimaEscritura && v->fin < renombre;
        })) << "it took its name before its bytes were on the disk";
        EXPECT_TRUE(std::any_of(
            vaciadosCarpeta.begin(), vaciadosCarpeta.end(),
            [&](const Llamada* v) { return v->inicio > renombreFin && v->fin < cacheColocada; }))
            << "the cache vouched for it before its folder's entry was on the disk";
    }
}

} // namespace
