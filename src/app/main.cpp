/*
 * Chooses the kind of run from the arguments. The headless test comes first, so "--reparar --help"
 * ends in the headless usage error, not in the help text.
 */
#include "app/con_ventana.h"
#include "app/linea_ordenes.h"
#include "app/sin_ventana.h"

#include <QString>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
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
