#include "app/con_ventana.h"
#include "app/linea_ordenes.h"
#include "app/sin_ventana.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char* argv[]) {
#ifdef __GLIBC__
    // Small blocks freed go to the threads' caches and the bins at once: glibc's fast bins are
    // otherwise merged again at every larger allocation, which each small file's buffers make
    // (about 5 % of the CPU of an install of many small files).
    mallopt(M_MXFAST, 0);
#endif
    if (pideSinVentana(argc, argv))
        return ejecutarSinVentana(argc, argv);
    QStringList argumentos;
    for (int i = 0; i < argc; ++i)
        argumentos << QString::fromLocal8Bit(argv[i]);
    if (const auto texto = textoInformativo(argumentos)) {
        std::fputs(texto->toUtf8().constData(), stdout);
        return 0;
    }
    return ejecutarConVentana(argc, argv);
}
