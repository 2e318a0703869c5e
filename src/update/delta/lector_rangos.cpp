/*
 * Turns the body of an HTTP range answer, arriving in pieces cut anywhere, into file data with its
 * position. The constructor picks the starting state: a multipart body begins at a delimiter, a
 * single range directly at its data. From there agregar() drives the states, passing data straight
 * through and holding back delimiter and header bytes in pendiente_ until they are whole.
 * terminar() is for after the last piece.
 */
#include "update/delta/lector_rangos.h"

#include "base/error.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

/// Headers and delimiters are short; more than this between two parts is not a byteranges body.
constexpr qsizetype maximoPendiente = 16 << 10;

[[noreturn]] void rechazar(const QString& motivo) {
    throw ErrorLauncher(QStringLiteral("respuesta de rangos no válida: ") + motivo);
}

// The name is searched in lower case, but the value is cut from the original because boundaries
// are case-sensitive: boundary="AbC"; x=1 gives AbC. Empty when there is none.
QByteArray fronteraDe(const QByteArray& tipo) {
    const qsizetype donde = tipo.toLower().indexOf("boundary=");
    if (donde < 0)
        return {};
    QByteArray frontera = tipo.mid(donde + 9);
    const qsizetype fin = frontera.indexOf(';');
    if (fin >= 0)
        frontera.truncate(fin);
    frontera = frontera.trimmed();
    if (frontera.size() >= 2 && frontera.startsWith('"') && frontera.endsWith('"'))
        frontera = frontera.mid(1, frontera.size() - 2);
    return frontera;
}

} // namespace

LectorRangos::LectorRangos(const QByteArray& tipo, const QByteArray& rango, qint64 largo)
    : largo_(largo) {
    if (tipo.trimmed().toLower().startsWith("multipart/byteranges")) {
        frontera_ = fronteraDe(tipo);
        // An empty frontera_ means a single range to agregar(), so a multipart body cannot go on
        // without one.
        if (frontera_.isEmpty())
            rechazar(QStringLiteral("sin frontera"));
        estado_ = Estado::delimitador;
    } else {
        empezarParte(leerRango(rango, largo));
    }
}

// "bytes 100-199/1000" gives [100, 200), while "bytes 900-1000/1000" is refused because the last
// byte would be 999. A missing dash or slash leaves its flag false or the total empty, and the one
// check below refuses it. An accepted range holds at least one byte.
RangoBytes LectorRangos::leerRango(QByteArrayView valor, qint64 largo) {
    QByteArrayView texto = valor.trimmed();
    if (!texto.startsWith("bytes "))
        rechazar(QStringLiteral("Content-Range ") + QString::fromLatin1(texto));
    texto = texto.sliced(6).trimmed();
    const qsizetype guion = texto.indexOf('-');
    const qsizetype barra = texto.indexOf('/');
    bool bienInicio = false;
    bool bienFin = false;
    const qint64 inicio = guion > 0 ? texto.first(guion).toLongLong(&bienInicio) : 0;
    const qint64 ultimo =
        barra > guion ? texto.sliced(guion + 1, barra - guion - 1).toLongLong(&bienFin) : 0;
    const QByteArrayView total = barra > 0 ? texto.sliced(barra + 1) : QByteArrayView();
    if (!bienInicio || !bienFin || inicio < 0 || ultimo < inicio || ultimo >= largo ||
        (total != "*" && total != QByteArray::number(largo)))
        rechazar(QStringLiteral("Content-Range ") + QString::fromLatin1(valor));
    return {inicio, ultimo + 1};
}

void LectorRangos::empezarParte(RangoBytes rango) {
    parte_ = rango;
    posicion_ = rango.inicio;
    estado_ = Estado::datos;
}

void LectorRangos::agregar(QByteArrayView cuerpo, const Datos& datos, const Parte& parte) {
    // What followed a part's headers in the same piece of body; cuerpo then points into it.
    QByteArray tras;
    while (!cuerpo.isEmpty()) {
        switch (estado_) {
        case Estado::datos: {
            // The piece may run past the part: with 50 bytes of the part left and 80 at hand, 50
            // are data and 30 go on to the next state.
            const qint64 n = std::min<qint64>(cuerpo.size(), parte_.fin - posicion_);
            if (n > 0) {
                datos(posicion_, cuerpo.first(n));
                posicion_ += n;
                cuerpo = cuerpo.sliced(n);
            }
            if (posicion_ == parte_.fin) {
                parte(parte_);
                // A single range has nothing after it; a part is followed by a delimiter.
                estado_ = frontera_.isEmpty() ? Estado::fin : Estado::delimitador;
            }
            break;
        }
        case Estado::delimitador:
        case Estado::cabeceras:
            // A delimiter or header may be split between calls, so everything is gathered first.
            // This copies the bytes before tras is replaced below, as cuerpo may still point into
            // it.
            pendiente_.append(cuerpo.data(), cuerpo.size());
            cuerpo = {};
            while (estado_ == Estado::delimitador ? leerDelimitador()
                   : estado_ == Estado::cabeceras ? leerCabeceras()
                                                  : false) {
            }
            if (estado_ == Estado::datos) {
                // What follows the headers is file data. Left in pendiente_, it would be searched
                // for the next delimiter instead of being handed on.
                tras = std::exchange(pendiente_, {});
                cuerpo = tras;
            } else if (pendiente_.size() > maximoPendiente) {
                rechazar(QStringLiteral("cabeceras demasiado largas"));
            }
            break;
        case Estado::fin:
            // The epilogue after the closing delimiter is ignored.
            return;
        }
    }
}

// Drops everything up to the end of the delimiter line, including the line break that precedes it.
// When it needs more bytes it removes nothing, so the next call searches again from the start.
bool LectorRangos::leerDelimitador() {
    const QByteArray marca = "--" + frontera_;
    const qsizetype donde = pendiente_.indexOf(marca);
    if (donde < 0)
        return false;
    const qsizetype tras = donde + marca.size();
    // The two bytes after the boundary tell a closing delimiter ("--") from one that opens a part.
    if (pendiente_.size() < tras + 2)
        return false;
    if (pendiente_.mid(tras, 2) == "--") {
        estado_ = Estado::fin;
        pendiente_.clear();
        return false;
    }
    const qsizetype finLinea = pendiente_.indexOf("\r\n", tras);
    if (finLinea < 0)
        return false;
    pendiente_.remove(0, finLinea + 2);
    estado_ = Estado::cabeceras;
    return true;
}

// Returns false even on success: the state is then data, which agregar() handles. Lines are split
// at the line feed, and leerRango() trims the carriage return left at the end.
bool LectorRangos::leerCabeceras() {
    const qsizetype fin = pendiente_.indexOf("\r\n\r\n");
    if (fin < 0)
        return false;
    std::optional<RangoBytes> rango;
    for (const QByteArray& linea : pendiente_.left(fin).split('\n')) {
        const qsizetype dosPuntos = linea.indexOf(':');
        if (dosPuntos > 0 && linea.left(dosPuntos).trimmed().toLower() == "content-range")
            rango = leerRango(linea.mid(dosPuntos + 1), largo_);
    }
    if (!rango)
        rechazar(QStringLiteral("parte sin Content-Range"));
    pendiente_.remove(0, fin + 4);
    empezarParte(*rango);
    return false;
}

// Only unfinished data throws; a body that ends while a delimiter or headers are awaited passes,
// so the parte calls alone tell which ranges arrived.
void LectorRangos::terminar() const {
    if (estado_ == Estado::datos && posicion_ < parte_.fin)
        rechazar(QStringLiteral("la conexión se cerró antes de terminar"));
}
