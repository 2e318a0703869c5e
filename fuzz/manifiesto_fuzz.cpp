// The manifest parser over any text: it either refuses the manifest with one of its messages or
// gives entries whose paths stay inside the data folder, name files other than the launcher's
// own, hold nothing that breaks or reorders a line and land on one file each; writing the
// entries back as a manifest reads the same again.

#include "base/error.h"
#include "propiedades.h"
#include "update/manifiesto.h"

#include <QDir>
#include <QSet>
#include <QStringList>

namespace {

using fuzz::exigir;

// Beyond the C0 controls: C1, the line and paragraph separators, the direction marks and
// overrides, and U+FFFD, which stands for bytes that were not UTF-8.
bool tieneControlUnicode(QStringView ruta) {
    for (QChar c : ruta) {
        const char16_t u = c.unicode();
        if ((u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029 || u == 0x200e || u == 0x200f ||
            (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) || u == 0xfffd)
            return true;
    }
    return false;
}

QString clave(const QString& ruta) {
    return QDir::cleanPath(ruta).toCaseFolded();
}

bool esDelLauncher(const QString& ruta) {
    const QString nombre = clave(ruta);
    for (const char* propio : {"launcher.cache", "launcher.lock", "launcher.sello",
                               "launcher.rechazado", "launcher.partes"})
        if (nombre == QLatin1StringView(propio) ||
            nombre.startsWith(QLatin1StringView(propio) + u'.'))
            return true;
    return nombre.endsWith(u".part") || nombre.endsWith(u".part.sha256") ||
           nombre.endsWith(u".part.bloques");
}

void comprobarRutas(const Entrada& entrada) {
    const QString& ruta = entrada.ruta;
    exigir(!ruta.isEmpty(), "a local path is not empty");
    exigir(!ruta.startsWith(u'/') && !entrada.remota.startsWith(u'/'), "no path is absolute");
    exigir(!ruta.contains(u"..") && !entrada.remota.contains(u".."), "no path holds \"..\"");
    exigir(!fuzz::tieneControl(ruta) && !fuzz::tieneControl(entrada.remota),
           "no path holds a control character");
    exigir(!tieneControlUnicode(ruta) && !tieneControlUnicode(entrada.remota),
           "no path holds a Unicode control or a broken byte");
    exigir(!esDelLauncher(ruta), "no entry lands on a file of the launcher's own");
    exigir(!ruta.endsWith(u'/') && ruta != u"." && !ruta.endsWith(u"/."),
           "a local path names a file, not a folder");
    exigir(!entrada.remota.isEmpty(), "a remote path is not empty");
}

void comprobarRechazo(const QString& texto, const QString& mensaje) {
    const QString invalido = QStringLiteral("Manifiesto no válido: ");
    if (mensaje.startsWith(invalido)) {
        exigir(texto.contains(mensaje.sliced(invalido.size())),
               "a refused path is quoted whole, as written");
        return;
    }
    exigir(mensaje == u"El manifiesto del servidor está vacío." ||
               mensaje == u"El manifiesto del servidor es demasiado grande.",
           "the parser fails only with its own messages");
}

QString escribir(const Manifiesto& manifiesto) {
    // A last empty field keeps a version ending in a carriage return from losing it.
    QString texto = QStringLiteral("#version\t") + manifiesto.version + QStringLiteral("\t\n");
    for (const Entrada& entrada : manifiesto.entradas) {
        texto += QStringList{entrada.hash, QString::number(entrada.size),
                             entrada.soloSiFalta ? QStringLiteral("s") : QString(), entrada.ruta,
                             entrada.remota}
                     .join(u'\t') +
                 u'\n';
    }
    return texto;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    const QString texto = QString::fromUtf8(fuzz::bytes(datos, tamano));
    Manifiesto manifiesto;
    try {
        manifiesto = leerManifiesto(texto);
    } catch (const ErrorLauncher& error) {
        comprobarRechazo(texto, error.mensaje());
        return 0;
    }
    exigir(!manifiesto.entradas.isEmpty(), "a manifest read has entries");
    exigir(manifiesto.entradas.size() <= maximoEntradasManifiesto, "the entry count is bounded");
    QSet<QString> destinos;
    for (const Entrada& entrada : manifiesto.entradas) {
        comprobarRutas(entrada);
        const QString destino = clave(entrada.ruta);
        exigir(!destinos.contains(destino), "no two entries land on one file");
        destinos.insert(destino);
    }

    const Manifiesto releido = leerManifiesto(escribir(manifiesto));
    exigir(releido.version == manifiesto.version, "the version reads back the same");
    exigir(releido.entradas == manifiesto.entradas, "the entries read back the same");
    return 0;
}
