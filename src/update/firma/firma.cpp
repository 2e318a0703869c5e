/*
 * Turns minisign key and signature text into byte fields and checks them with Ed25519. Reading
 * comes first: leerClavePublica and leerFirma refuse any text whose decoded size is not exact, so
 * the fields they hand to verificarFirma have fixed lengths. verificarFirma then picks a key by id
 * and checks both signatures. leerComentario only splits text and proves nothing about its origin,
 * so it belongs after verificarFirma has passed. Nothing is kept between calls.
 */
#include "update/firma/firma.h"

#include "base/criptografia.h"
#include "base/error.h"
#include "base/resumen.h"

#include <QList>

#include <algorithm>

namespace {

constexpr qsizetype largoId = 8;
constexpr qsizetype largoClave = 32;
constexpr qsizetype largoFirma = 64;

const QByteArray prefijoNoConfiable = QByteArrayLiteral("untrusted comment: ");
const QByteArray prefijoConfiable = QByteArrayLiteral("trusted comment: ");

[[noreturn]] void firmaDanada() {
    throw ErrorLauncher(QStringLiteral("La firma del manifiesto está dañada."));
}

std::optional<QByteArray> base64Exacto(QByteArrayView texto, qsizetype largo) {
    const auto leido = QByteArray::fromBase64Encoding(
        texto.toByteArray(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!leido || leido.decoded.size() != largo)
        return std::nullopt;
    return leido.decoded;
}

// minisign's own line rule: one final line feed, then one carriage return, are dropped; a
// carriage return anywhere else spoils the line.
QList<QByteArrayView> lineas(QByteArrayView archivo) {
    QList<QByteArrayView> resultado;
    // Reading stops at the fourth line, so whatever follows it is ignored. The views point into
    // archivo, whose bytes must outlive them.
    while (!archivo.isEmpty() && resultado.size() < 4) {
        qsizetype fin = archivo.indexOf('\n');
        if (fin < 0)
            fin = archivo.size();
        QByteArrayView linea = archivo.first(fin);
        // Without a final line feed, fin is already the size and fin + 1 would pass the end; the
        // minimum leaves an empty view, which ends the loop.
        archivo = archivo.sliced(std::min(fin + 1, archivo.size()));
        if (linea.endsWith('\r'))
            linea.chop(1);
        if (linea.contains('\r'))
            firmaDanada();
        resultado.append(linea);
    }
    return resultado;
}

// Tabs and printable text only, as minisign demands of a trusted comment.
bool esImprimible(QByteArrayView texto) {
    return std::none_of(texto.begin(), texto.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control
        // characters; the cast lets accented comments through.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

std::optional<qint64> leerSegundos(QByteArrayView texto) {
    // Eighteen digits always fit in a qint64, so the conversion cannot overflow. Signs and blanks
    // are refused too.
    if (texto.isEmpty() || texto.size() > 18 ||
        !std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return texto.toLongLong();
}

} // namespace

ClavePublica leerClavePublica(const QString& base64) {
    const std::optional<QByteArray> bytes =
        base64Exacto(base64.toLatin1(), 2 + largoId + largoClave);
    if (!bytes || !bytes->startsWith("Ed"))
        throw ErrorLauncher(
            QStringLiteral("Clave pública no válida en la configuración: %1").arg(base64));
    return {bytes->mid(2, largoId), bytes->sliced(2 + largoId)};
}

QString textoId(QByteArrayView id) {
    QByteArray invertido = id.toByteArray();
    // The last byte goes first: the id bytes 01 02 03 04 05 06 07 08 print as 0807060504030201.
    std::reverse(invertido.begin(), invertido.end());
    return QString::fromLatin1(invertido.toHex().toUpper());
}

FirmaMinisign leerFirma(QByteArrayView archivo) {
    const QList<QByteArrayView> partes = lineas(archivo);
    if (partes.size() < 4 || !partes[0].startsWith(prefijoNoConfiable) ||
        !partes[2].startsWith(prefijoConfiable))
        firmaDanada();
    const std::optional<QByteArray> firma = base64Exacto(partes[1], 2 + largoId + largoFirma);
    const std::optional<QByteArray> global = base64Exacto(partes[3], largoFirma);
    const QByteArrayView comentario = partes[2].sliced(prefijoConfiable.size());
    if (!firma || !global || !esImprimible(comentario))
        firmaDanada();
    FirmaMinisign resultado;
    // Only the case of the second letter tells the two algorithms apart, so the comparison must
    // stay case-sensitive.
    if (firma->startsWith("ED"))
        resultado.algoritmo = Algoritmo::blake2b;
    else if (firma->startsWith("Ed"))
        resultado.algoritmo = Algoritmo::bytes;
    else
        firmaDanada();
    resultado.id = firma->mid(2, largoId);
    resultado.firma = firma->sliced(2 + largoId);
    resultado.comentario = comentario.toByteArray();
    resultado.firmaGlobal = *global;
    return resultado;
}

void verificarFirma(const FirmaMinisign& firma, QByteArrayView mensaje,
                    const QList<ClavePublica>& claves) {
    // The id only selects a key and is not itself proof: a false one leads to a key whose check
    // fails. If two keys share an id, only the first is tried.
    const auto clave = std::find_if(claves.cbegin(), claves.cend(),
                                    [&firma](const ClavePublica& c) { return c.id == firma.id; });
    if (clave == claves.cend())
        throw ErrorLauncher(
            QStringLiteral("La firma del manifiesto es de una clave desconocida (%1).")
                .arg(textoId(firma.id)));
    const QByteArray resumen = firma.algoritmo == Algoritmo::blake2b
                                   ? Resumen::de(Resumen::Algoritmo::blake2b512, mensaje)
                                   : QByteArray();
    // This is a view, so resumen has to stay a named local that lives until the checks below are
    // done.
    const QByteArrayView firmado =
        firma.algoritmo == Algoritmo::blake2b ? QByteArrayView(resumen) : mensaje;
    // The first check covers the manifest, the second ties the comment to this very signature.
    // Without the second, a changed date or file name would go unnoticed.
    if (!verificarEd25519(clave->clave, firmado, firma.firma) ||
        !verificarEd25519(clave->clave, firma.firma + firma.comentario, firma.firmaGlobal))
        throw ErrorLauncher(QStringLiteral("La firma del manifiesto no es válida."));
}

ComentarioConfiable leerComentario(QByteArrayView comentario) {
    ComentarioConfiable resultado;
    // Kept apart from fecha because a malformed first date must still count as seen: "timestamp:x"
    // followed by "timestamp:5" gives no date, not 5.
    bool fechaVista = false;
    for (const QByteArray& campo : comentario.toByteArray().split('\t')) {
        if (!fechaVista && campo.startsWith("timestamp:")) {
            fechaVista = true;
            resultado.fecha = leerSegundos(campo.sliced(10));
        } else if (!resultado.archivo && campo.startsWith("file:")) {
            resultado.archivo = QString::fromUtf8(campo.sliced(5));
        }
    }
    return resultado;
}
