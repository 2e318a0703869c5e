// The status document's reader over any bytes: what it reads, written back as a status
// document of the expected types, reads the same.

#include "propiedades.h"
#include "status/documento_estado.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Checks a round trip: the input is parsed, the result is written as compact JSON by the helper
// here, and that text is parsed again. The two parsed documents are compared, not the bytes, since
// the input may be laid out differently from what the helper writes. A field added to the document
// must be written here too, or its value is lost on the way.
QByteArray escribir(const DocumentoEstado& documento) {
    QJsonArray noticias;
    for (const Noticia& noticia : documento.noticias) {
        noticias.append(QJsonObject{{QStringLiteral("title"), noticia.titulo},
                                    {QStringLiteral("category"), noticia.categoria},
                                    {QStringLiteral("date"), noticia.fecha},
                                    {QStringLiteral("url"), noticia.url}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("online"), documento.online},
                                     {QStringLiteral("players"), documento.jugadores},
                                     {QStringLiteral("discord"), documento.discord},
                                     {QStringLiteral("news"), noticias}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    const std::optional<DocumentoEstado> documento =
        leerDocumentoEstado(fuzz::bytes(datos, tamano));
    // Refusing the input is a valid outcome, with nothing to write back.
    if (!documento)
        return 0;
    const std::optional<DocumentoEstado> releido = leerDocumentoEstado(escribir(*documento));
    // Comes before the comparison, which dereferences the optional.
    fuzz::exigir(releido.has_value(), "a written status document reads");
    fuzz::exigir(*releido == *documento, "the status document reads back the same");
    return 0;
}
