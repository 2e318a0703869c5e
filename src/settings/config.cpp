#include "settings/config.h"

#include "base/texto.h"
#include "settings/limite.h"
#include "settings/soporte.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace {

const QString nombreArchivo = QStringLiteral("launcher.cfg");

std::optional<QByteArray> leerArchivo(const QString& ruta) {
    QFile archivo(ruta);
    if (!QFileInfo(ruta).isFile() || !archivo.open(QIODevice::ReadOnly))
        return std::nullopt;
    return archivo.readAll();
}

std::optional<QString> comoUtf8(const QByteArray& contenido) {
    // Stateless: a stateful decoder keeps an incomplete sequence at the end for a next chunk
    // that never comes, and reports no error for it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8(contenido);
    if (utf8.hasError())
        return std::nullopt;
    return texto;
}

bool esSaltoDeLinea(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString conBarraFinal(QStringView valor) {
    QString texto = valor.toString();
    if (!texto.endsWith(u'/'))
        texto += u'/';
    return texto;
}

// Separators alone name no key: like an empty value, they leave the keys as they were.
void aplicarClaves(Config& config, QStringView valor) {
    QStringList claves = Config::separarClaves(valor);
    if (!claves.isEmpty())
        config.claves = std::move(claves);
}

// Like the keys: blanks or commas between URLs, and separators alone change nothing.
void aplicarEspejos(Config& config, QStringView valor) {
    QStringList espejos;
    for (const QString& espejo : Config::separarClaves(valor))
        espejos.append(conBarraFinal(espejo));
    if (!espejos.isEmpty())
        config.espejos = std::move(espejos);
}

// A number of days, 0 or more; anything else leaves the setting as it was.
void aplicarCaducidad(Config& config, QStringView valor) {
    const std::optional<qint64> dias = leerEntero(valor);
    if (dias && *dias >= 0)
        config.caducidad = *dias;
}

// More than this many connections to one server only queue up behind each other.
constexpr qint64 paralelasMaximas = 64;

void aplicarParalelas(Config& config, QStringView valor) {
    const std::optional<qint64> cuantas = leerEntero(valor);
    if (cuantas && *cuantas >= 1)
        config.paralelas = int(std::min(*cuantas, paralelasMaximas));
}

// Only what the HTTP client can use: a plain HTTP proxy with a host and a port. Anything else
// leaves the setting as it was, like any malformed value.
void aplicarProxy(Config& config, QStringView valor) {
    const QUrl url = comoUrl(valor.toString());
    if (url.isValid() && url.scheme() == u"http" && !url.host().isEmpty() && url.port() > 0 &&
        (url.path().isEmpty() || url.path() == u"/") && !url.hasQuery() && !url.hasFragment())
        config.proxy = valor.toString();
}

void aplicarLinea(Config& config, QStringView linea) {
    linea = recortarBlancos(linea);
    if (linea.startsWith(u'#'))
        return;
    const qsizetype igual = linea.indexOf(u'=');
    if (igual <= 0)
        return;
    const QString clave = recortarBlancos(linea.first(igual)).toString().toLower();
    const QStringView valor = recortarBlancos(linea.sliced(igual + 1));
    if (valor.isEmpty())
        return;
    if (clave == u"url")
        config.baseUrl = conBarraFinal(valor);
    else if (clave == u"web")
        config.siteUrl = conBarraFinal(valor);
    else if (clave == u"manifiesto")
        config.manifiesto = valor.toString();
    else if (clave == u"juego")
        config.juego = valor.toString();
    else if (clave == u"limite")
        config.limite = leerLimite(valor).value_or(config.limite);
    else if (clave == u"claves")
        aplicarClaves(config, valor);
    else if (clave == u"caducidad")
        aplicarCaducidad(config, valor);
    else if (clave == u"espejos")
        aplicarEspejos(config, valor);
    else if (clave == u"paralelas")
        aplicarParalelas(config, valor);
    else if (clave == u"proxy")
        aplicarProxy(config, valor);
}

void aplicarTexto(Config& config, QStringView texto) {
    qsizetype inicio = 0;
    for (qsizetype i = 0; i <= texto.size(); ++i) {
        if (i == texto.size() || esSaltoDeLinea(texto[i])) {
            aplicarLinea(config, texto.sliced(inicio, i - inicio));
            inicio = i + 1;
        }
    }
}

// The web site is the patch server's origin: its path is dropped, an explicit port kept.
QString origenDe(const QString& baseUrl) {
    const QUrl url = comoUrl(baseUrl);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    // An IPv6 address keeps its brackets; its zone, if any, stays percent-encoded.
    const QString host = url.host();
    QString origen = url.scheme() + QStringLiteral("://") +
                     (host.contains(u':') ? u'[' + url.host(QUrl::FullyEncoded) + u']' : host);
    if (url.port() != -1)
        origen += u':' + QString::number(url.port());
    return origen + u'/';
}

} // namespace

QString Config::urlBasePorDefecto() {
    return QStringLiteral(VELMORA_URL_BASE);
}

QStringList Config::clavesPorDefecto() {
    return separarClaves(QStringLiteral(VELMORA_CLAVES));
}

QStringList Config::separarClaves(QStringView texto) {
    QStringList claves;
    qsizetype inicio = 0;
    for (qsizetype i = 0; i <= texto.size(); ++i) {
        if (i < texto.size() && texto[i] != u',' && !texto[i].isSpace())
            continue;
        if (i > inicio)
            claves.append(texto.sliced(inicio, i - inicio).toString());
        inicio = i + 1;
    }
    return claves;
}

Config Config::leer() {
    return leer(carpetasAjustes());
}

Config Config::leer(const QString& carpetaJunto, const QString& carpetaRecursos) {
    return leer(QStringList{carpetaJunto, carpetaRecursos});
}

Config Config::leer(const QStringList& carpetas) {
    for (const QString& carpeta : carpetas) {
        const QString ruta = carpeta + u'/' + nombreArchivo;
        if (carpeta.isEmpty() || !QFileInfo::exists(ruta))
            continue;
        return deContenido(leerArchivo(ruta).value_or(QByteArray()));
    }
    return deContenido(QByteArray());
}

Config Config::deContenido(const QByteArray& contenido) {
    Config config;
    if (const auto texto = comoUtf8(contenido))
        aplicarTexto(config, *texto);
    if (config.siteUrl.isEmpty())
        config.siteUrl = origenDe(config.baseUrl);
    return config;
}
