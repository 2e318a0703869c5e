#include "update/manifiesto.h"

#include "settings/texto.h"
#include "update/error.h"

namespace {

QStringView sinRetornos(QStringView linea) {
    while (linea.startsWith(u'\r'))
        linea = linea.sliced(1);
    while (linea.endsWith(u'\r'))
        linea.chop(1);
    return linea;
}

bool saleDeSoporte(QStringView ruta) {
    return ruta.contains(u"..") || ruta.startsWith(u'/');
}

// A path made only of "/" and "." steps names the data folder itself, not a file in it: its
// part file would land beside the folder.
bool noNombraArchivo(QStringView ruta) {
    for (QStringView paso : ruta.tokenize(u'/')) {
        if (!paso.isEmpty() && paso != u".")
            return false;
    }
    return true;
}

void comprobarRuta(QStringView campo, bool esLocal) {
    if (saleDeSoporte(campo) || (esLocal && noNombraArchivo(campo)))
        throw ErrorLauncher(QStringLiteral("Manifiesto no válido: ") + campo.toString());
}

} // namespace

Manifiesto leerManifiesto(QStringView texto) {
    Manifiesto manifiesto{QStringLiteral("sin-version"), {}};
    for (QStringView linea : texto.tokenize(u'\n')) {
        linea = sinRetornos(linea);
        const QList<QStringView> campos = linea.split(u'\t');
        if (campos.size() >= 2 && campos[0] == u"#version") {
            manifiesto.version = recortarBlancos(campos[1]).toString();
            continue;
        }
        if (linea.isEmpty() || linea.startsWith(u'#') || campos.size() < 4)
            continue;
        const QStringView quinto = campos.size() > 4 ? campos[4] : QStringView();
        comprobarRuta(campos[3], true);
        comprobarRuta(quinto, false);
        manifiesto.entradas.append(Entrada{
            .hash = campos[0].toString(),
            .size = leerEntero(campos[1]).value_or(0),
            .soloSiFalta = campos[2] == u"s",
            .ruta = campos[3].toString(),
            .remota = (quinto.isEmpty() ? campos[3] : quinto).toString(),
        });
    }
    if (manifiesto.entradas.isEmpty())
        throw ErrorLauncher(QStringLiteral("El manifiesto del servidor está vacío."));
    return manifiesto;
}
