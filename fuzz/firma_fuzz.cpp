// minisign's key and signature readers and the signature check over any bytes. The input is a
// public key line, a line feed, a signature file, a NUL and the signed message. A key is either
// refused with its message or holds the bytes its base64 says; a signature file is either
// refused as damaged or keeps its own trusted comment, as its third line has it; a signature
// that the check accepts verifies against its key through EVP on its own, both the signature
// of the message and the global one.

#include "base/error.h"
#include "propiedades.h"
#include "update/firma/firma.h"

#include <QByteArrayView>
#include <QList>
#include <openssl/evp.h>

#include <memory>

namespace {

using fuzz::exigir;

struct Partes {
    QByteArray clave;
    QByteArray firma;
    QByteArray mensaje;
};

Partes partir(const QByteArray& entrada) {
    const qsizetype salto = entrada.indexOf('\n');
    if (salto < 0)
        return {entrada, {}, {}};
    const QByteArray resto = entrada.sliced(salto + 1);
    const qsizetype nul = resto.indexOf('\0');
    return {entrada.first(salto), nul < 0 ? resto : resto.first(nul),
            nul < 0 ? QByteArray() : resto.sliced(nul + 1)};
}

const unsigned char* sinSigno(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

bool verificaEvp(const QByteArray& clave, const QByteArray& mensaje, const QByteArray& firma) {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publica(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, sinSigno(clave),
                                    size_t(clave.size())),
        EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(),
                                                                           EVP_MD_CTX_free);
    return publica && contexto &&
           EVP_DigestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, publica.get()) == 1 &&
           EVP_DigestVerify(contexto.get(), sinSigno(firma), size_t(firma.size()),
                            sinSigno(mensaje), size_t(mensaje.size())) == 1;
}

QByteArray blake2b(const QByteArray& mensaje) {
    QByteArray resumen(64, Qt::Uninitialized);
    unsigned int largo = 0;
    const bool bien = EVP_Digest(mensaje.constData(), size_t(mensaje.size()),
                                 reinterpret_cast<unsigned char*>(resumen.data()), &largo,
                                 EVP_blake2b512(), nullptr) == 1;
    exigir(bien && largo == 64, "BLAKE2b-512 is computed");
    return resumen;
}

// The third line as minisign's rule cuts it: a carriage return before its line feed is dropped.
QByteArray terceraLinea(const QByteArray& archivo) {
    QList<QByteArray> lineas = archivo.split('\n');
    if (lineas.size() < 3)
        return {};
    QByteArray linea = lineas[2];
    if (linea.endsWith('\r'))
        linea.chop(1);
    return linea;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    const Partes partes = partir(fuzz::bytes(datos, tamano));

    QList<ClavePublica> claves;
    const QString textoClave = QString::fromLatin1(partes.clave);
    try {
        claves.append(leerClavePublica(textoClave));
    } catch (const ErrorLauncher& error) {
        exigir(error.mensaje() ==
                   QStringLiteral("Clave pública no válida en la configuración: ") + textoClave,
               "a refused key is named in its message");
    }
    if (!claves.isEmpty()) {
        const ClavePublica& clave = claves.front();
        exigir(clave.id.size() == 8 && clave.clave.size() == 32, "a key has its id and 32 bytes");
        exigir(QByteArray::fromBase64(partes.clave) == "Ed" + clave.id + clave.clave,
               "a key holds the bytes its base64 says");
    }

    FirmaMinisign firma;
    try {
        firma = leerFirma(partes.firma);
    } catch (const ErrorLauncher& error) {
        exigir(error.mensaje() == u"La firma del manifiesto está dañada.",
               "a signature file fails only as damaged");
        return 0;
    }
    exigir(firma.id.size() == 8 && firma.firma.size() == 64 && firma.firmaGlobal.size() == 64,
           "a signature has its id and both signatures whole");
    exigir("trusted comment: " + firma.comentario == terceraLinea(partes.firma),
           "the trusted comment is the file's own");

    try {
        verificarFirma(firma, partes.mensaje, claves);
    } catch (const ErrorLauncher& error) {
        exigir(
            error.mensaje() == u"La firma del manifiesto no es válida." ||
                error.mensaje().startsWith(u"La firma del manifiesto es de una clave desconocida"),
            "the check fails only with its own messages");
        return 0;
    }
    exigir(claves.size() == 1 && claves.front().id == firma.id,
           "an accepted signature names its key");
    const QByteArray firmado =
        firma.algoritmo == Algoritmo::blake2b ? blake2b(partes.mensaje) : partes.mensaje;
    exigir(verificaEvp(claves.front().clave, firmado, firma.firma),
           "an accepted signature verifies the message through EVP");
    exigir(verificaEvp(claves.front().clave, firma.firma + firma.comentario, firma.firmaGlobal),
           "an accepted global signature verifies the trusted comment through EVP");
    return 0;
}
