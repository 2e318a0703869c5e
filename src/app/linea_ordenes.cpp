/*
 * Turns the argument list into headless options or into a text to print, and leaves the printing
 * to the caller. Both readers start after the program path but differ in strictness: the headless
 * one refuses the whole list at the first argument it does not know, while the informative one
 * passes over such arguments.
 */
#include "app/linea_ordenes.h"

#include "app/registro.h"
#include "settings/soporte.h"

std::optional<OpcionesSinVentana> leerOpcionesSinVentana(const QStringList& argumentos) {
    OpcionesSinVentana opciones;
    // Counted rather than flagged, so that "--actualizar --reparar" and a repeated "--reparar"
    // both reach 2 and are refused below, as is "--json" alone with 0.
    int modos = 0;
    for (qsizetype i = 1; i < argumentos.size(); ++i) {
        const QString& argumento = argumentos[i];
        if (argumento == u"--actualizar" || argumento == u"--reparar") {
            opciones.reparar = argumento == u"--reparar";
            ++modos;
        } else if (argumento == u"--json" && !opciones.json) {
            opciones.json = true;
        } else {
            // A second "--json" ends here too, since the branch above takes only the first.
            return std::nullopt;
        }
    }
    if (modos != 1)
        return std::nullopt;
    return opciones;
}

QString usoSinVentana() {
    return QStringLiteral("uso: %1 --actualizar | --reparar [--json] (sin más argumentos)")
        .arg(nombreApp);
}

QString textoVersion() {
    return nombreApp + u' ' + QStringLiteral(VELMORA_VERSION);
}

namespace {

QString textoAyuda() {
    return QStringLiteral(
               "uso: %1 [--actualizar | --reparar [--json]] [--captura RUTA]\n"
               "\n"
               "Sin opciones abre la ventana: comprueba los archivos del juego, los actualiza\n"
               "y deja jugar.\n"
               "\n"
               "  --actualizar     actualiza sin ventana; una línea por paso en la salida\n"
               "                   estándar\n"
               "  --reparar        lo mismo, comprobando cada archivo por su contenido\n"
               "  --json           con --actualizar o --reparar: un objeto JSON por línea\n"
               "  --captura RUTA   guarda una imagen PNG de la ventana y termina\n"
               "  --help           muestra esta ayuda\n"
               "  --version        muestra la versión\n"
               "\n"
               "Registro para soporte: %2\n")
        .arg(nombreApp, Registro::archivoPorDefecto());
}

} // namespace

std::optional<QString> textoInformativo(const QStringList& argumentos) {
    for (qsizetype i = 1; i < argumentos.size(); ++i) {
        // The argument after "--captura" is a file name, whatever it reads.
        if (argumentos[i] == u"--captura") {
            // With the loop's own step this passes two entries: in "--captura --help --version"
            // the file is "--help" and the version is the answer.
            ++i;
            continue;
        }
        if (argumentos[i] == u"--help")
            return textoAyuda();
        if (argumentos[i] == u"--version")
            return textoVersion() + u'\n';
    }
    return std::nullopt;
}
