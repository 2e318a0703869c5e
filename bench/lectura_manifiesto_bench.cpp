// Peak memory of parsing a large manifest, against the manifest text itself.
//
//   lectura_manifiesto_bench [MiB]    (default 64, the largest manifest the launcher accepts)
//
// Each shape is parsed in a child process of its own, so that one shape's peak does not hide
// the next one's. The reference is the size of the decoded text the parser receives; the ratio
// is the memory the parse adds on top of it, over that size.

#include "banco.h"
#include "base/error.h"
#include "update/manifiesto.h"

#include <QString>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Forma {
    const char* nombre;
    /// One line; "#" stands for a number that differs from line to line, so that each entry
    /// names a file of its own (one file listed twice counts once).
    QByteArray linea;
};

// Resident set size now, in bytes.
qint64 residenteAhora() {
    long paginas = 0;
    long residentes = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld %ld", &paginas, &residentes) != 2) {
        std::fprintf(stderr, "cannot read /proc/self/statm\n");
        std::exit(1);
    }
    std::fclose(statm);
    return qint64(residentes) * sysconf(_SC_PAGESIZE);
}

qint64 picoResidente() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return qint64(uso.ru_maxrss) * 1024;
}

// In the child: build the text, parse it, write the text's size and the added peak to the pipe.
[[noreturn]] void medirEnHijo(const Forma& forma, qint64 bytes, int salida) {
    // Built in place: a freed byte buffer would stay in the peak and hide the parse's share.
    const QString linea = QString::fromUtf8(forma.linea);
    const qsizetype numero = linea.indexOf(u'#');
    QString texto;
    texto.reserve(bytes + linea.size() + 16);
    for (qint64 i = 0; texto.size() < bytes; ++i) {
        if (numero < 0) {
            texto += linea;
            continue;
        }
        texto += QStringView(linea).first(numero);
        texto += QString::number(i, 36);
        texto += QStringView(linea).sliced(numero + 1);
    }
    const qint64 antes = residenteAhora();
    qsizetype entradas = 0;
    try {
        entradas = leerManifiesto(texto).entradas.size();
    } catch (const ErrorLauncher&) {
        // An invalid manifest costs what it cost until the parser gave up.
    }
    const qint64 resultado[3] = {texto.size() * qint64(sizeof(QChar)), picoResidente() - antes,
                                 entradas};
    if (write(salida, resultado, sizeof resultado) != sizeof resultado)
        _exit(1);
    _exit(0);
}

void medir(const Forma& forma, qint64 bytes) {
    int tubo[2];
    if (pipe(tubo) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t hijo = fork();
    if (hijo == 0) {
        close(tubo[0]);
        medirEnHijo(forma, bytes, tubo[1]);
    }
    close(tubo[1]);
    qint64 resultado[3] = {};
    const bool leido = read(tubo[0], resultado, sizeof resultado) == sizeof resultado;
    close(tubo[0]);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    if (!leido || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        std::fprintf(stderr, "%s: the measuring child failed\n", forma.nombre);
        std::exit(1);
    }
    const double texto = double(resultado[0]);
    const double anadido = double(resultado[1]);
    std::printf("%-18s text %.0f MiB, parse adds %.0f MiB (%lld entries), ratio %.2f "
                "(goal <= 2.0)\n",
                forma.nombre, texto / 1048576.0, anadido / 1048576.0,
                static_cast<long long>(resultado[2]), anadido / texto);
}

} // namespace

int main(int argc, char* argv[]) {
    const qint64 bytes = banco::argumento(argc, argv, 1, 64) << 20;
    const QByteArray hash(64, 'a');
    const Forma formas[] = {
        {"only tabs", QByteArray(4096, '\t')},
        {"typical entries", hash + "\t1048576\t\tdatos/paquetes/archivo-#.pck\n"},
        {"smallest entries", "\t\t\t#\n"},
    };
    for (const Forma& forma : formas)
        medir(forma, bytes);
    return 0;
}
