// The game's settings file over any bytes: after setting the size and mode, the three keys read
// back as set, every other line keeps its text and place, and every line ends in CR LF.

#include "display/archivo_pantalla.h"
#include "propiedades.h"

namespace {

using fuzz::exigir;

bool esLineaNueva(const QString& linea) {
    for (const char* clave : {"WIDTH", "HEIGHT", "WINDOWED"})
        if (linea.startsWith(QString::fromLatin1(clave).leftJustified(28, u' ')))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    const QStringList antes = lineasDe(fuzz::bytes(datos, tamano));
    const qint64 ancho = qint64(tamano) * 7 - 3;
    const qint64 alto = -qint64(tamano);
    const ModoPantalla modo = tamano % 2 ? ModoPantalla::ventana : ModoPantalla::completa;
    const QByteArray contenido = contenidoAjustado(antes, ancho, alto, modo);

    exigir(contenido.endsWith("\r\n"), "the file ends in CR LF");
    exigir(contenido.count('\n') == contenido.count("\r\n"), "every line ends in CR LF");
    const QStringList despues = lineasDe(contenido);
    exigir(valorEn(despues, u"WIDTH", 0) == ancho, "the width reads back as set");
    exigir(valorEn(despues, u"HEIGHT", 0) == alto, "the height reads back as set");
    exigir(valorEn(despues, u"WINDOWED", 7) == (modo == ModoPantalla::ventana ? 1 : 0),
           "the mode reads back as set");
    exigir(despues.size() >= antes.size() && despues.size() <= antes.size() + 3,
           "lines are only replaced or appended");
    for (qsizetype i = 0; i < antes.size(); ++i)
        exigir(despues[i] == antes[i] || esLineaNueva(despues[i]),
               "every other line keeps its text and place");
    return 0;
}
