// The zsync control-file reader over any bytes, for the length its own "Length:" line states
// (so that the checks after the header are reached) or for 0: it either refuses the file with
// its own message or gives blocks that cover exactly the described length, each with its whole
// record in the data. UBSan catches any overflowing arithmetic on the way.

#include "base/error.h"
#include "propiedades.h"
#include "update/delta/control_zsync.h"

#include <QByteArrayView>

namespace {

using fuzz::exigir;

qint64 largoDeclarado(QByteArrayView texto) {
    const qsizetype inicio = texto.indexOf("\nLength: ");
    if (inicio < 0)
        return 0;
    QByteArrayView resto = texto.sliced(inicio + 9);
    const qsizetype fin = resto.indexOf('\n');
    bool bien = false;
    const qint64 largo = (fin < 0 ? resto : resto.first(fin)).toLongLong(&bien);
    return bien ? largo : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    const QByteArray texto = fuzz::bytes(datos, tamano);
    const qint64 largo = largoDeclarado(texto);
    ControlZsync control;
    try {
        control = leerControlZsync(texto, largo);
    } catch (const ErrorLauncher& error) {
        exigir(error.mensaje().startsWith(u"archivo de control no válido: "),
               "the reader fails only with its own message");
        return 0;
    }
    exigir(control.largo == largo, "the control file describes the expected length");
    exigir(control.tamBloque >= 16 && control.tamBloque <= (1 << 24) &&
               (control.tamBloque & (control.tamBloque - 1)) == 0,
           "the block size is a power of two within bounds");
    const qint64 bloques = control.bloques();
    exigir(bloques >= 0 && bloques <= maximoBloquesZsync, "the block count is bounded");
    exigir(bloques * control.tamBloque >= control.largo &&
               (bloques == 0 || (bloques - 1) * control.tamBloque < control.largo),
           "the blocks cover the length, and no block lies wholly past it");
    const qint64 registro = control.bytesSuma + control.bytesFuerte;
    exigir(control.registros.size() == bloques * registro, "every block has its whole record");
    if (bloques > 0) {
        // The last record is read through the accessors: ASan sees any byte past the data.
        volatile std::uint32_t suma = control.suma(bloques - 1) & control.mascara();
        volatile unsigned char ultimo = control.fuerte(bloques - 1)[control.bytesFuerte - 1];
        (void)suma;
        (void)ultimo;
    }
    return 0;
}
