#include "update/manifiesto.h"

#include "settings/texto.h"
#include "update/error.h"

#include <algorithm>
#include <array>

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

// The file system cuts a name at a NUL and a line break splits a status line: a path holding a
// control character would open another file than the one the entry names.
bool tieneControl(QStringView ruta) {
    return std::any_of(ruta.begin(), ruta.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// A path ending in "/" or in a "." step names a folder, not a file: its part file would land
// beside the folder, and the folder would be "replaced" by the download.
bool nombraCarpeta(QStringView ruta) {
    return ruta.isEmpty() || ruta.endsWith(u'/') || ruta == u"." || ruta.endsWith(u"/.");
}

enum class Lado { local, remoto };

void comprobarRuta(QStringView campo, Lado lado) {
    if (saleDeSoporte(campo) || tieneControl(campo) ||
        (lado == Lado::local && nombraCarpeta(campo)))
        throw ErrorLauncher(QStringLiteral("Manifiesto no válido: ") + campo.toString());
}

// The fields of a line that the parser reads: at most five. Later fields are ignored, so they
// are never split out: a line of millions of tabs costs no more than its text.
struct Campos {
    std::array<QStringView, 5> campo;
    qsizetype cuantos = 0;
};

Campos primerosCampos(QStringView linea) {
    Campos campos;
    for (QStringView campo : linea.tokenize(u'\t')) {
        campos.campo[campos.cuantos++] = campo;
        if (campos.cuantos == qsizetype(campos.campo.size()))
            break;
    }
    return campos;
}

// How many lines could be entries (at least three tabs, no "#" first), at most as many as a
// manifest may list: the list is then allocated once, at the size it will have.
qsizetype lineasDeEntrada(QStringView texto) {
    qsizetype lineas = 0;
    for (QStringView linea : texto.tokenize(u'\n')) {
        if (linea.startsWith(u'#'))
            continue;
        qsizetype tabs = 0;
        for (qsizetype i = 0; i < linea.size() && tabs < 3; ++i)
            tabs += linea[i] == u'\t';
        if (tabs == 3 && ++lineas == maximoEntradasManifiesto)
            break;
    }
    return lineas;
}

} // namespace

Manifiesto leerManifiesto(QStringView texto) {
    Manifiesto manifiesto{QStringLiteral("sin-version"), {}};
    manifiesto.entradas.reserve(lineasDeEntrada(texto));
    for (QStringView linea : texto.tokenize(u'\n')) {
        linea = sinRetornos(linea);
        const Campos campos = primerosCampos(linea);
        const auto& campo = campos.campo;
        if (campos.cuantos >= 2 && campo[0] == u"#version") {
            manifiesto.version = recortarBlancos(campo[1]).toString();
            continue;
        }
        if (linea.isEmpty() || linea.startsWith(u'#') || campos.cuantos < 4)
            continue;
        const QStringView quinto = campo[4];
        if (manifiesto.entradas.size() == maximoEntradasManifiesto)
            throw ErrorLauncher(QStringLiteral("El manifiesto del servidor es demasiado grande."));
        comprobarRuta(campo[3], Lado::local);
        comprobarRuta(quinto, Lado::remoto);
        QString ruta = campo[3].toString();
        // Without a remote path of its own, the entry shares the local one's text.
        QString remota = quinto.isEmpty() ? ruta : quinto.toString();
        manifiesto.entradas.append(Entrada{
            .hash = campo[0].toString(),
            .size = leerEntero(campo[1]).value_or(0),
            .soloSiFalta = campo[2] == u"s",
            .ruta = std::move(ruta),
            .remota = std::move(remota),
        });
    }
    if (manifiesto.entradas.isEmpty())
        throw ErrorLauncher(QStringLiteral("El manifiesto del servidor está vacío."));
    return manifiesto;
}
