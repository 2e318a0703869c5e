/*
 * Checks how minisign signatures, public keys and trusted comments are read and verified, using
 * signatures made during the test with two keys. leerFirma turns the signature text into a
 * FirmaMinisign, verificarFirma checks it against a message and a list of keys, and leerComentario
 * extracts date and file name from the comment. Rejections are thrown as ErrorLauncher and rechazo
 * turns them into text, so one table can hold accepted and rejected cases. To damage a signature,
 * the tests split a genuine one into lines, alter one of them and join them again.
 */
#include "base/error.h"
#include "support/impresion.h"
#include "support/minisign.h"
#include "update/firma/firma.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QByteArray manifiesto = "#version\t1.0\nabc\t3\t\ta.bin\n";

// Answers the message of the ErrorLauncher thrown by paso, or "aceptada" if it returns. Other
// exceptions are not caught here, so they fail the test instead of passing for a rejection.
QString rechazo(const std::function<void()>& paso) {
    try {
        paso();
    } catch (const ErrorLauncher& error) {
        return error.mensaje();
    }
    return QStringLiteral("aceptada");
}

// A text that ends in a newline gives one more, empty element after its last line; the tests only
// use indexes 0 to 3.
QList<QByteArray> lineasDe(const QByteArray& archivo) {
    return archivo.split('\n');
}

// Puts a newline after every line, the last one included, so joining elements 0 to 3 gives a
// complete file again.
QByteArray unir(const QList<QByteArray>& lineas) {
    QByteArray archivo;
    for (const QByteArray& linea : lineas)
        archivo += linea + '\n';
    return archivo;
}

// Adds nothing to the fixture with the two keys, primera and segunda; it only names the test
// suite.
class Firma : public ConDosClaves {};

TEST_F(Firma, LasDosFormasDeMinisignSeAceptanConSuComentario) {
    // The signing key goes second on purpose: verification has to find the key by its id, not take
    // the first in the list.
    const QList<ClavePublica> claves{leerClavePublica(segunda->publica()),
                                     leerClavePublica(primera->publica())};
    for (const Firmado forma : {Firmado::previoHash, Firmado::legado}) {
        SCOPED_TRACE(forma == Firmado::previoHash ? "ED" : "Ed");
        const FirmaMinisign firma = leerFirma(primera->firmar(manifiesto, forma));
        // "ED" marks a signature over the BLAKE2b hash of the message, "Ed" one over the message
        // bytes themselves.
        EXPECT_EQ(firma.algoritmo,
                  forma == Firmado::previoHash ? Algoritmo::blake2b : Algoritmo::bytes);
        EXPECT_EQ(textoId(firma.id), primera->id());
        EXPECT_EQ(rechazo([&] { verificarFirma(firma, manifiesto, claves); }), "aceptada");
        const ComentarioConfiable comentario = leerComentario(firma.comentario);
        EXPECT_EQ(comentario.archivo, QStringLiteral("manifest_mac.txt"));
        ASSERT_TRUE(comentario.fecha);
        // The test does not fix the signing time, so only a lower bound in seconds can be checked.
        EXPECT_GT(*comentario.fecha, 1'700'000'000);
    }
}

TEST_F(Firma, UnaFirmaQueNoCuadraSeRechaza) {
    // Only the first key is known here, which makes a genuine signature by the second one fail
    // with its own message, naming the id.
    const QList<ClavePublica> claves{leerClavePublica(primera->publica())};
    const QByteArray valida = primera->firmar(manifiesto);
    const QList<QByteArray> lineas = lineasDe(valida);
    const QString noValida = QStringLiteral("La firma del manifiesto no es válida.");
    // The altered rows still have a well-formed file, so it is verification that must refuse them.
    // The changed comment, for instance, gains a digit after "timestamp:" and stays readable, but
    // the global signature no longer covers it. The changed form swaps only the two algorithm
    // bytes and leaves key id and signature as they were.
    const struct {
        const char* nombre;
        QByteArray firma;
        QByteArray mensaje;
        QString resultado;
    } casos[] = {
        {"valida", valida, manifiesto, "aceptada"},
        {"fin de linea CRLF", QByteArray(valida).replace("\n", "\r\n"), manifiesto, "aceptada"},
        {"otro mensaje", valida, manifiesto + "x", noValida},
        {"mensaje vacio", valida, "", noValida},
        {"comentario cambiado",
         unir({lineas[0], lineas[1], QByteArray(lineas[2]).replace("timestamp:", "timestamp:1"),
               lineas[3]}),
         manifiesto, noValida},
        {"forma cambiada",
         unir({lineas[0], QByteArray::fromBase64(lineas[1]).replace(0, 2, "Ed").toBase64(),
               lineas[2], lineas[3]}),
         manifiesto, noValida},
        {"otra clave", segunda->firmar(manifiesto), manifiesto,
         QStringLiteral("La firma del manifiesto es de una clave desconocida (%1).")
             .arg(segunda->id())},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(rechazo([&] { verificarFirma(leerFirma(caso.firma), caso.mensaje, claves); }),
                  caso.resultado);
    }
}

TEST_F(Firma, UnArchivoDeFirmaDanadoSeRechazaAlLeerlo) {
    const QList<QByteArray> l = lineasDe(primera->firmar(manifiesto));
    // The decoded second line: 2 bytes of algorithm, 8 of key id and 64 of signature, 74 in all.
    // Dropping one byte or changing the first two gives lines that are valid base64 with wrong
    // content.
    const QByteArray firma74 = QByteArray::fromBase64(l[1]);
    // Damage to the structure, found without any key. Cutting 8 characters from the third line
    // removes "trusted " and leaves a plain "comment:". Cutting 4 from the last takes its 88
    // base64 characters to 84, that is, from 64 bytes to 63. A carriage return is accepted as part
    // of a line ending but not in the middle of a line.
    const struct {
        const char* nombre;
        QByteArray archivo;
    } casos[] = {
        {"vacio", ""},
        {"basura", "<html><body>404</body></html>\n"},
        {"tres lineas", unir({l[0], l[1], l[2]})},
        {"sin comentario no confiable", unir({"comment: x", l[1], l[2], l[3]})},
        {"sin comentario confiable", unir({l[0], l[1], l[2].sliced(8), l[3]})},
        {"base64 roto", unir({l[0], l[1].chopped(4) + "!!!!", l[2], l[3]})},
        {"firma corta", unir({l[0], firma74.chopped(1).toBase64(), l[2], l[3]})},
        {"firma global corta", unir({l[0], l[1], l[2], l[3].chopped(4)})},
        {"algoritmo desconocido",
         unir({l[0], QByteArray(firma74).replace(0, 2, "Xy").toBase64(), l[2], l[3]})},
        {"control en el comentario", unir({l[0], l[1], l[2] + "\x01", l[3]})},
        {"retorno de carro suelto", unir({l[0], l[1], l[2] + "\rx", l[3]})},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(rechazo([&] { leerFirma(caso.archivo); }),
                  QStringLiteral("La firma del manifiesto está dañada."));
    }
}

TEST_F(Firma, SoloLaLineaDeUnaClavePublicaEsUnaClave) {
    const ClavePublica clave = leerClavePublica(primera->publica());
    EXPECT_EQ(textoId(clave.id), primera->id());
    EXPECT_EQ(clave.clave.size(), 32);
    // 42 bytes: 2 of algorithm, 8 of key id and 32 of key. Four base64 characters fewer leave 39,
    // "AAAA" more makes 45, and both lengths must be refused. "ED" is refused too: it marks
    // signatures, while a public key carries "Ed".
    const QByteArray bytes = QByteArray::fromBase64(primera->publica().toLatin1());
    for (const QString& texto :
         {QString(), QStringLiteral("RWQ"), primera->publica().chopped(4),
          QString::fromLatin1(QByteArray(bytes).replace(0, 2, "ED").toBase64()),
          primera->publica() + QStringLiteral("AAAA")}) {
        SCOPED_TRACE(texto.toStdString());
        // The message repeats the refused text, so the user can find the wrong entry in the
        // configuration.
        EXPECT_EQ(rechazo([&] { leerClavePublica(texto); }),
                  QStringLiteral("Clave pública no válida en la configuración: ") + texto);
    }
}

TEST(ComentarioConfiable, FechaYArchivo) {
    // Fields are separated by tabs, so a space belongs to the file name, which is read as UTF-8.
    // The first field of each kind wins: 7 over 9, and an empty "file:" over "file:b". An empty
    // file name counts as present, whereas a date that is empty, negative, followed by letters or
    // too large for 64 bits counts as absent, without an error.
    const struct {
        QByteArray comentario;
        std::optional<qint64> fecha;
        std::optional<QString> archivo;
    } casos[] = {
        {"timestamp:1797916318\tfile:manifest_mac.txt\thashed", 1797916318, "manifest_mac.txt"},
        {"timestamp:5\tfile:x", 5, "x"},
        {"file:manifest_mac.txt", std::nullopt, "manifest_mac.txt"},
        {"timestamp:\tfile:a", std::nullopt, "a"},
        {"timestamp:-5", std::nullopt, std::nullopt},
        {"timestamp:12x", std::nullopt, std::nullopt},
        {"timestamp:99999999999999999999", std::nullopt, std::nullopt},
        {"timestamp:7\ttimestamp:9\tfile:\tfile:b", 7, ""},
        {"firmado a mano", std::nullopt, std::nullopt},
        {"file:m\xc3\xa1s.txt timestamp:3", std::nullopt, QStringLiteral("más.txt timestamp:3")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.comentario.toStdString());
        const ComentarioConfiable comentario = leerComentario(caso.comentario);
        EXPECT_EQ(comentario.fecha, caso.fecha);
        EXPECT_EQ(comentario.archivo, caso.archivo);
    }
}

} // namespace
