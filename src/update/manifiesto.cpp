#include "update/manifiesto.h"

#include "base/error.h"
#include "base/texto.h"

#include <QDir>
#include <QHash>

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

// A path ending in "/" or in a "." step names a folder, not a file: its part file would land
// beside the folder, and the folder would be "replaced" by the download.
bool nombraCarpeta(QStringView ruta) {
    return ruta.isEmpty() || ruta.endsWith(u'/') || ruta == u"." || ruta.endsWith(u"/.");
}

[[noreturn]] void invalido(QStringView campo) {
    throw ErrorLauncher(QStringLiteral("Manifiesto no válido: ") + campo.toString());
}

enum class Lado { local, remoto };

void comprobarRuta(QStringView campo, Lado lado) {
    if (saleDeSoporte(campo) || rutaConControl(campo) ||
        (lado == Lado::local && (nombraCarpeta(campo) || esArchivoDelLauncher(campo))))
        invalido(campo);
}

// The files the launcher keeps at the top of the data folder; QSaveFile writes each beside
// itself under its name and a "." first.
constexpr std::array<QStringView, 5> archivosPropios = {u"launcher.cache", u"launcher.lock",
                                                        u"launcher.sello", u"launcher.rechazado",
                                                        u"launcher.partes"};

// A part file and its companions: the hash note and the record of fetched blocks.
constexpr std::array<QStringView, 3> sufijosDeParte = {u".part", u".part.sha256", u".part.bloques"};

/// Two entries for one file: the same bytes count once, other bytes would be fetched over each
/// other at every run, each run then reporting the installation ready.
void unirRepetidas(QList<Entrada>& entradas) {
    QHash<QString, qsizetype> vistas;
    vistas.reserve(entradas.size());
    qsizetype quedan = 0;
    for (qsizetype i = 0; i < entradas.size(); ++i) {
        const QString clave = claveDestino(entradas[i].ruta);
        const auto vista = vistas.constFind(clave);
        if (vista != vistas.cend()) {
            const Entrada& primera = entradas[*vista];
            if (primera.hash != entradas[i].hash || primera.size != entradas[i].size)
                invalido(entradas[i].ruta);
            continue;
        }
        vistas.insert(clave, quedan);
        if (quedan != i)
            entradas[quedan] = std::move(entradas[i]);
        ++quedan;
    }
    entradas.resize(quedan);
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

QString claveDestino(const QString& ruta) {
    // Most paths have neither form: cleanPath is then skipped. A path already in folded case
    // gives its own text back, shared: a large manifest's keys then cost no memory of their own.
    if (ruta.startsWith(u"./") || ruta.contains(u"/./") || ruta.contains(u"//"))
        return QDir::cleanPath(ruta).toCaseFolded();
    return ruta.toCaseFolded();
}

bool esArchivoDelLauncher(QStringView ruta) {
    const QString clave = claveDestino(ruta.toString());
    const auto propio = [&clave](QStringView nombre) {
        return clave.startsWith(nombre) &&
               (clave.size() == nombre.size() || clave[nombre.size()] == u'.');
    };
    const auto deParte = [&clave](QStringView sufijo) { return clave.endsWith(sufijo); };
    return std::any_of(archivosPropios.begin(), archivosPropios.end(), propio) ||
           std::any_of(sufijosDeParte.begin(), sufijosDeParte.end(), deParte);
}

// The file system cuts a name at a NUL and a line break splits a status line: a path holding a
// control character would open another file than the one the entry names. Separators and
// direction marks break or reorder the lines that show the path ("pack/\u202enib.exe" reads
// "pack/exe.bin"), and U+FFFD is what bytes that are not UTF-8 became: two different broken
// names would land on one file.
bool rutaConControl(QStringView ruta) {
    return std::any_of(ruta.begin(), ruta.end(), [](QChar c) {
        return esControl(c.unicode()) || c == QChar::ReplacementCharacter;
    });
}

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
    unirRepetidas(manifiesto.entradas);
    if (manifiesto.entradas.isEmpty())
        throw ErrorLauncher(QStringLiteral("El manifiesto del servidor está vacío."));
    return manifiesto;
}

QString textoManifiesto(const QString& version, const QList<Entrada>& entradas) {
    QString texto;
    if (!version.isEmpty())
        texto += QStringLiteral("#version\t") + version + u'\n';
    for (const Entrada& entrada : entradas) {
        texto += entrada.hash + u'\t' + QString::number(entrada.size) + u'\t' +
                 (entrada.soloSiFalta ? QStringLiteral("s") : QString()) + u'\t' + entrada.ruta;
        if (entrada.remota != entrada.ruta)
            texto += u'\t' + entrada.remota;
        texto += u'\n';
    }
    return texto;
}
