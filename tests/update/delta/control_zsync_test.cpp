/*
 * Checks the parser of zsync control files against control data made by zsyncmake from generated
 * contents. The sums of each block are computed again from those contents and compared with the
 * parsed ones. Rolling a sum one byte forward is compared with computing it afresh at the new
 * place. Altered copies of a good control file must make the parser throw ErrorLauncher.
 */
#include "base/error.h"
#include "base/resumen.h"
#include "support/carpeta_temporal.h"
#include "support/zsync_prueba.h"
#include "update/delta/control_zsync.h"
#include "update/delta/suma_rodante.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// The contents go to a file first because zsyncmake reads one. The temporary folder lasts only for
// this call, so the result has to hold the control bytes themselves.
QByteArray controlDe(const QByteArray& contenido) {
    CarpetaTemporal carpeta;
    return controlDeZsyncmake(carpeta.escribir(QStringLiteral("root.pck"), contenido));
}

TEST(ControlZsync, LeeCadaBloqueComoLoEscribeZsyncmake) {
    // Not a multiple of the block size: the last block's sums cover it padded with zeros.
    const QByteArray contenido = bytesAleatorios(3 * 1048576 + 123, 7);
    const ControlZsync control = leerControlZsync(controlDe(contenido), contenido.size());

    EXPECT_EQ(control.tamBloque, 2048);
    EXPECT_EQ(control.largo, contenido.size());
    EXPECT_EQ(control.seguidos, 2);
    // 3145851 bytes are 1536 full blocks of 2048 and 123 bytes more, so the count rounds up to
    // 1537. It is an ASSERT because the loop below relies on the count.
    ASSERT_EQ(control.bloques(), 1537);
    Resumen md4(Resumen::Algoritmo::md4);
    for (qint64 b = 0; b < control.bloques(); ++b) {
        QByteArray bloque = contenido.mid(b * 2048, 2048);
        // A full block gets nothing appended; the last one, of 123 bytes, gets 1925 zeros.
        bloque.append(QByteArray(2048 - bloque.size(), '\0'));
        const auto* datos = reinterpret_cast<const unsigned char*>(bloque.constData());
        // The control may keep fewer bits of the rolling sum than SumaRodante computes, so the
        // computed sum is masked before comparing.
        ASSERT_EQ(control.suma(b), SumaRodante::de(datos, 2048).empaquetada() & control.mascara())
            << "block " << b;
        unsigned char fuerte[Resumen::largoDe(Resumen::Algoritmo::md4)];
        md4.resumir(QByteArrayView(datos, 2048), fuerte);
        // Just the first bytesFuerte bytes of the MD4 are compared, as the control can store it
        // shortened.
        ASSERT_EQ(std::memcmp(control.fuerte(b), fuerte, std::size_t(control.bytesFuerte)), 0)
            << "block " << b;
    }
}

TEST(ControlZsync, RodarEsCalcularDeNuevo) {
    const QByteArray datos = bytesAleatorios(3 * 4096, 3);
    const auto* p = reinterpret_cast<const unsigned char*>(datos.constData());
    SumaRodante suma = SumaRodante::de(p, 4096);
    for (int x = 1; x <= 2 * 4096; ++x) {
        // The byte that leaves the window goes first, then the one that enters; 12 is the base 2
        // logarithm of the 4096 byte window. The last step, x = 8192, takes in p[12287], the final
        // byte of the data.
        suma.rodar(p[x - 1], p[x - 1 + 4096], 12);
        ASSERT_EQ(suma.empaquetada(), SumaRodante::de(p + x, 4096).empaquetada()) << x;
    }
}

TEST(ControlZsync, RechazaLoMalFormadoOIncoherente) {
    const QByteArray contenido = bytesAleatorios(1048576 + 5, 11);
    const QByteArray bueno = controlDe(contenido);
    // The blank line stays with the header, so chopping one byte off the header alone leaves it
    // unterminated.
    const qsizetype finCabecera = bueno.indexOf("\n\n") + 2;
    const QByteArray cabecera = bueno.left(finCabecera);
    const QByteArray sumas = bueno.mid(finCabecera);
    // Edits the header and leaves the binary sums alone. A text that is not found changes nothing,
    // and its case would then fail for not throwing.
    const auto cambiar = [&](const char* de, const char* a) {
        QByteArray texto = cabecera;
        texto.replace(de, a);
        return texto + sumas;
    };
    const struct {
        const char* nombre;
        QByteArray texto;
        qint64 largo;
    } casos[] = {
        {"otro largo que la entrada", bueno, contenido.size() + 1},
        {"no es un archivo de control", "<html>404</html>\n\n" + sumas, contenido.size()},
        {"sin la línea zsync primero", cambiar("zsync: 0.6.2\n", ""), contenido.size()},
        {"bloque que no es potencia de dos", cambiar("Blocksize: 2048", "Blocksize: 2000"),
         contenido.size()},
        {"sin Blocksize", cambiar("Blocksize: 2048\n", ""), contenido.size()},
        {"Hash-Lengths fuera de rango", cambiar("Hash-Lengths: 2,", "Hash-Lengths: 3,"),
         contenido.size()},
        {"suma fuerte que no es MD4",
         cambiar("Blocksize:", "Strong-Hash-Algorithm: SHA-224\nBlocksize:"), contenido.size()},
        {"sumas cortadas", bueno.chopped(1), contenido.size()},
        {"sumas de más", bueno + 'x', contenido.size()},
        {"cabecera sin terminar", cabecera.chopped(1), contenido.size()},
        {"vacío", QByteArray(), contenido.size()},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_THROW(leerControlZsync(caso.texto, caso.largo), ErrorLauncher);
    }
    EXPECT_NO_THROW(leerControlZsync(cambiar("\n\n", "\nX-Otro: ignorado\n\n"), contenido.size()))
        << "unknown headers are ignored";
}

TEST(ControlZsync, ElMayorLargoNoDesbordaLaCuentaDeBloques) {
    // Rounding up by adding the block size first was signed overflow, and the count negative.
    const qint64 mayor = std::numeric_limits<qint64>::max();
    try {
        leerControlZsync("zsync: 0.6.2\nBlocksize: 16\nLength: 9223372036854775807\n\n", mayor);
        ADD_FAILURE() << "accepted";
    } catch (const ErrorLauncher& error) {
        EXPECT_EQ(error.mensaje(),
                  QStringLiteral("archivo de control no válido: %1 bloques").arg(mayor / 16 + 1));
    }
}

} // namespace
