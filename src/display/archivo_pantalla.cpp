/*
 * Reads and updates a text file of key and value lines. Reading goes from lineas through campos to
 * leerEntero; saving loads the current lines, lets poner replace or append the three display keys
 * and writes everything back, so other lines keep their text and order. Latin-1 in both directions
 * maps each byte to one character, which preserves bytes in those lines whatever their encoding.
 */
#include "display/archivo_pantalla.h"

#include "base/error.h"
#include "base/plataforma.h"
#include "base/texto.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qsizetype anchoClave = 28;

// The key and the value: the first two fields. Fields are separated by spaces and tabs only;
// runs of them and blanks at either end count as one separator. Later fields are ignored.
QList<QStringView> campos(QStringView linea) {
    // The fields are views into the line, so its text must outlive them.
    QList<QStringView> resultado;
    qsizetype inicio = -1;
    // The extra step at i == size acts as a closing blank: in "WIDTH 800" it is what ends the
    // field "800".
    for (qsizetype i = 0; i <= linea.size() && resultado.size() < 2; ++i) {
        const bool blanco = i == linea.size() || linea[i] == u' ' || linea[i] == u'\t';
        if (blanco && inicio >= 0) {
            resultado.append(linea.sliced(inicio, i - inicio));
            inicio = -1;
        } else if (!blanco && inicio < 0) {
            inicio = i;
        }
    }
    return resultado;
}

bool esClave(const QList<QStringView>& camposLinea, QStringView clave) {
    return !camposLinea.isEmpty() && camposLinea[0].compare(clave, Qt::CaseInsensitive) == 0;
}

void escribir(const QString& ruta, const QByteArray& contenido) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ErrorPlataforma(archivo.errorString());
    // Flushing here brings out a failure of buffered data while it can still be thrown.
    if (archivo.write(contenido) != contenido.size() || !archivo.flush())
        throw ErrorPlataforma(archivo.errorString());
    archivo.close();
}

} // namespace

QStringList lineas(const QString& ruta) {
    QFile archivo(ruta);
    // A file that cannot be opened gives no lines, so leer returns its default.
    if (!archivo.open(QIODevice::ReadOnly))
        return {};
    return lineasDe(archivo.readAll());
}

QStringList lineasDe(const QByteArray& contenido) {
    QStringList piezas = QString::fromLatin1(contenido).split(u'\n');
    for (QString& pieza : piezas)
        if (pieza.endsWith(u'\r'))
            pieza.chop(1);
    // A final line break leaves an empty last piece; kept, it would become an extra blank line on
    // saving. split gives at least one piece even for empty content, so last() is valid.
    if (piezas.last().isEmpty())
        piezas.removeLast();
    return piezas;
}

qint64 leer(const QString& ruta, QStringView clave, qint64 defecto) {
    return valorEn(lineas(ruta), clave, defecto);
}

qint64 valorEn(const QStringList& lineas, QStringView clave, qint64 defecto) {
    for (const QString& linea : lineas) {
        const QList<QStringView> camposLinea = campos(linea);
        if (camposLinea.size() < 2 || !esClave(camposLinea, clave))
            continue;
        // A matching key with an unreadable number does not end the search; a later line with the
        // same key can still supply the value.
        if (const std::optional<qint64> valor = leerEntero(camposLinea[1]))
            return *valor;
    }
    return defecto;
}

void poner(QStringList& lineas, const QString& clave, const QString& valor) {
    // The value starts at column 28: "WIDTH" is followed by 23 blanks.
    const QString nueva = clave.leftJustified(anchoClave, u' ', true) + valor;
    for (QString& linea : lineas) {
        if (esClave(campos(linea), clave)) {
            linea = nueva;
            // Later duplicates stay as they are. valorEn searches from the top, so it meets a
            // number written here before them.
            return;
        }
    }
    lineas.append(nueva);
}

QByteArray contenidoAjustado(QStringList lineas, qint64 ancho, qint64 alto, ModoPantalla modo) {
    poner(lineas, QStringLiteral("WIDTH"), QString::number(ancho));
    poner(lineas, QStringLiteral("HEIGHT"), QString::number(alto));
    poner(lineas, QStringLiteral("WINDOWED"),
          modo == ModoPantalla::ventana ? QStringLiteral("1") : QStringLiteral("0"));
    return (lineas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}

void guardarAjustesPantalla(const QString& ruta, qint64 ancho, qint64 alto, ModoPantalla modo) {
    // The old lines must be read before escribir runs, because opening the file there truncates
    // it.
    const QByteArray contenido = contenidoAjustado(lineas(ruta), ancho, alto, modo);
    crearCarpeta(QFileInfo(ruta).absolutePath());
    escribir(ruta, contenido);
}
