// velmora-manifiesto: writes the manifest of a folder of game files for the patch server.

#include "base/error.h"
#include "base/texto.h"
#include "generador_manifiesto.h"
#include "objetos.h"
#include "publicacion/comprobacion_publicacion.h"
#include "publicacion/informe_comprobacion.h"
#include "red/http.h"
#include "settings/idioma.h"
#include "update/delta/escritura_zsync.h"
#include "update/firma/firma.h"
#include "update/integridad/hash_archivo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

// Returns the code it is given, so that a caller can report and leave in one statement. Messages
// go to standard error and keep standard output for results.
int fallar(const QString& mensaje, int codigo) {
    std::fprintf(stderr, "velmora-manifiesto: %s\n", mensaje.toLocal8Bit().constData());
    return codigo;
}

/// A size in bytes with an optional K, M or G suffix; 0 when it does not read.
qint64 leerTamano(QString texto) {
    qint64 factor = 1;
    // The suffix is read in either case, so "16k" gives 16384. Only one letter is taken off: "1KB"
    // does not read as a number and gives 0, and so does "M" alone.
    const QChar sufijo = texto.isEmpty() ? QChar() : texto.back().toUpper();
    if (sufijo == u'K' || sufijo == u'M' || sufijo == u'G') {
        factor = sufijo == u'K' ? 1LL << 10 : sufijo == u'M' ? 1LL << 20 : 1LL << 30;
        texto.chop(1);
    }
    bool bien = false;
    const qint64 valor = texto.toLongLong(&bien);
    // Dividing the limit instead of multiplying the value keeps the check itself from overflowing.
    // With G the largest accepted number is 2^32, whose product is exactly 2^62. Zero and negative
    // numbers give 0 like unreadable text.
    return bien && valor > 0 && valor <= (1LL << 62) / factor ? valor * factor : 0;
}

bool dentroDe(const QString& carpeta, const QString& raiz) {
    // Both sides end in a slash, so "/srv/juego2" does not count as inside "/srv/juego", while the
    // folder itself does. Relative paths and ".." are resolved first, since the comparison is by
    // text.
    const QString absoluta = QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath()) + u'/';
    return absoluta.startsWith(QDir::cleanPath(QFileInfo(raiz).absoluteFilePath()) + u'/');
}

void escribirManifiesto(const QString& archivo, const QString& texto) {
    // QSaveFile writes to a temporary file and replaces the target only in commit, so after a
    // failure the earlier manifest is still whole.
    QSaveFile salida(archivo);
    if (!salida.open(QIODevice::WriteOnly) || salida.write(texto.toUtf8()) < 0 || !salida.commit())
        throw ErrorLauncher(salida.errorString());
}

bool esBaseAbsoluta(const QString& texto) {
    const QUrl url = comoUrl(texto);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
           !url.host().isEmpty();
}

QString conBarraFinal(QString url) {
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}

/// A key as minisign prints it ("RW…") or a minisign.pub file, whose second line it is.
QString leerClave(const QString& argumento) {
    // Whatever does not name an existing file is taken as the key itself and returned unchecked;
    // the caller parses it afterwards.
    if (!QFileInfo(argumento).isFile())
        return argumento;
    QFile archivo(argumento);
    if (!archivo.open(QIODevice::ReadOnly))
        throw ErrorLauncher(
            QStringLiteral("no se puede leer %1: %2").arg(argumento, archivo.errorString()));
    // Takes the first line that starts with "RW" instead of counting lines, so a file without the
    // comment line works too. Trimming also removes the carriage return of files with Windows line
    // ends.
    for (const QByteArray& linea : archivo.readAll().split('\n'))
        if (linea.trimmed().startsWith("RW"))
            return QString::fromLatin1(linea.trimmed());
    throw ErrorLauncher(QStringLiteral("%1 no tiene una clave pública de minisign").arg(argumento));
}

// The options of the check mode, kept in one object because main registers them with the parser
// and comprobar looks their values up. Sharing the same objects means that each option's name is
// written once.
struct OpcionesComprobacion {
    QCommandLineOption comprobar{
        QStringLiteral("comprobar"),
        QStringLiteral("Comprueba la publicación de la carpeta URL (la que nombra url en "
                       "launcher.cfg) como la verían los launchers de los jugadores."),
        QStringLiteral("URL")};
    QCommandLineOption clave{
        QStringLiteral("clave"),
        QStringLiteral("Con --comprobar: clave pública de minisign (RW…) o su archivo .pub con "
                       "la que debe estar firmado el manifiesto; se puede repetir."),
        QStringLiteral("clave")};
    QCommandLineOption espejo{
        QStringLiteral("espejo"),
        QStringLiteral("Con --comprobar: otro servidor con los mismos archivos; se puede "
                       "repetir."),
        QStringLiteral("URL")};
    // With a default, value() returns "manifest_mac.txt" when the option is not given, while
    // isSet() stays false. main relies on that difference to notice check options used without
    // --comprobar.
    QCommandLineOption manifiesto{
        QStringLiteral("manifiesto"),
        QStringLiteral("Con --comprobar: nombre del manifiesto (manifest_mac.txt)."),
        QStringLiteral("nombre"), QStringLiteral("manifest_mac.txt")};
    QCommandLineOption caducidad{
        QStringLiteral("caducidad"),
        QStringLiteral("Con --comprobar: días tras los que caduca una firma (0: nunca)."),
        QStringLiteral("días"), QStringLiteral("0")};
    QCommandLineOption completo{
        QStringLiteral("completo"),
        QStringLiteral("Con --comprobar: baja cada archivo entero y comprueba su SHA-256.")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Con --comprobar: un objeto JSON por línea.")};
};

/// The release check: 0 when the release is whole, 1 when it is not, 2 for a usage error.
int comprobar(const QCommandLineParser& opciones, const OpcionesComprobacion& de) {
    // The check takes its server from the option's value, so a stray positional argument is most
    // likely a mistyped call and ends it before any network access.
    if (!opciones.positionalArguments().isEmpty())
        return fallar(QStringLiteral("uso: velmora-manifiesto --comprobar URL [--espejo URL] "
                                     "[--clave CLAVE] [--completo] [--json]"),
                      2);
    PedidoComprobacion pedido;
    // The slash is added before the check, so an empty value becomes "/" and is refused for lack
    // of scheme and host.
    pedido.url = conBarraFinal(opciones.value(de.comprobar));
    if (!esBaseAbsoluta(pedido.url))
        return fallar(QStringLiteral("--comprobar pide una URL http:// o https://"), 2);
    for (const QString& espejo : opciones.values(de.espejo)) {
        if (!esBaseAbsoluta(espejo))
            return fallar(
                QStringLiteral("--espejo pide una URL http:// o https://: %1").arg(espejo), 2);
        pedido.espejos.append(conBarraFinal(espejo));
    }
    pedido.manifiesto = opciones.value(de.manifiesto);
    bool diasValidos = false;
    pedido.caducidad = opciones.value(de.caducidad).toLongLong(&diasValidos);
    // Text that is not a number and negative days are usage errors; 0 passes and means that
    // signatures do not expire.
    if (!diasValidos || pedido.caducidad < 0)
        return fallar(QStringLiteral("--caducidad pide un número de días"), 2);
    pedido.alcance = opciones.isSet(de.completo) ? Alcance::completo : Alcance::rapido;
    try {
        for (const QString& clave : opciones.values(de.clave)) {
            pedido.claves.append(leerClave(clave));
            // Called only for its exception: a malformed key ends here as a usage error with code
            // 2, not later as a failed check with code 1. The parsed result is not kept.
            leerClavePublica(pedido.claves.back());
        }
    } catch (const ErrorLauncher& error) {
        return fallar(error.mensaje(), 2);
    }

    // The clock is handed to both objects below and so is declared first, which makes it the last
    // to be destroyed.
    RelojReal reloj;
    ServicioHttp http(reloj);
    ComprobacionPublicacion comprobacion(pedido, http, reloj);
    // Progress on standard error, once a second, for checks that last.
    const auto latido = reloj.cada(std::chrono::seconds(1), [&comprobacion] {
        std::fprintf(stderr, "%s\n", lineaAvance(comprobacion.avance()).toUtf8().constData());
    });
    // Runs an event loop until the coroutine has finished. That loop is what lets network replies
    // and the progress timer run, since main never calls exec().
    const ResultadoComprobacion resultado = QCoro::waitFor(comprobacion.comprobar());
    for (const QString& linea :
         lineasInforme(resultado, opciones.isSet(de.json) ? Formato::json : Formato::texto))
        std::printf("%s\n", linea.toUtf8().constData());
    // Scripts can tell the results apart by exit code: 1 here means that the check ran and the
    // release is not whole, while 2 is kept for wrong usage.
    return resultado.completa() ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    iniciarOpenSsl();
    QCoreApplication app(argc, argv);
    cargarIdiomaPlataforma();

    QCommandLineParser opciones;
    opciones.setApplicationDescription(QStringLiteral(
        "Escribe el manifiesto de una carpeta de archivos del juego: una línea por archivo con "
        "su SHA-256, su tamaño, la marca \"s\" y su ruta; o, con --comprobar, comprueba una "
        "publicación en sus servidores."));
    opciones.addHelpOption();
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Versión publicada (línea #version)."),
                                     QStringLiteral("version"));
    const QCommandLineOption soloSiFalta(
        QStringLiteral("solo-si-falta"),
        QStringLiteral("Patrón (fnmatch, \"*\" cruza \"/\") de archivos que solo se bajan si "
                       "faltan; se puede repetir."),
        QStringLiteral("patron"));
    const QCommandLineOption remoto(
        QStringLiteral("remoto"),
        QStringLiteral("Carpeta bajo la URL base del servidor que guarda los archivos."),
        QStringLiteral("prefijo"));
    const QCommandLineOption objetos(
        QStringLiteral("objetos"),
        QStringLiteral("Carpeta que sirve la URL base: cada archivo se publica una vez como "
                       "objetos/ab/abcdef…, nombrado por su SHA-256, y el manifiesto lo pide así."),
        QStringLiteral("carpeta"));
    const QCommandLineOption podar(
        QStringLiteral("podar"),
        QStringLiteral("Con --objetos: borra los objetos que no lista ningún manifiesto de las N "
                       "últimas publicaciones."),
        QStringLiteral("N"));
    const QCommandLineOption zsync(
        QStringLiteral("zsync"),
        QStringLiteral("Escribe junto a cada archivo de al menos TAMAÑO bytes (sufijos K, M, G) "
                       "su archivo de control zsync (NOMBRE.zsync), con el que el launcher baja "
                       "solo los bloques que cambiaron."),
        QStringLiteral("tamaño"));
    opciones.addOptions({version, soloSiFalta, remoto, objetos, podar, zsync});
    // Has to outlive the parsing, as the same option objects are used to register, to test for
    // presence and, in comprobar, to read values.
    const OpcionesComprobacion deComprobacion;
    opciones.addOptions({deComprobacion.comprobar, deComprobacion.clave, deComprobacion.espejo,
                         deComprobacion.manifiesto, deComprobacion.caducidad,
                         deComprobacion.completo, deComprobacion.json});
    opciones.addPositionalArgument(
        QStringLiteral("carpeta"),
        QStringLiteral("Carpeta con los archivos tal como se instalan."));
    opciones.addPositionalArgument(QStringLiteral("salida"),
                                   QStringLiteral("Archivo del manifiesto que se escribe."));
    // parse() only reports errors, whereas process() would print them and exit by itself. This way
    // they carry the program's own prefix and exit code 2, but --help has to be handled by hand
    // below.
    if (!opciones.parse(app.arguments()))
        return fallar(opciones.errorText(), 2);
    if (opciones.isSet(QStringLiteral("help")))
        opciones.showHelp(0);
    // The two modes have separate sets of options. Mixing them is refused instead of ignoring the
    // ones that do not apply, so that nobody believes an option took effect when it did not.
    const bool deGenerar = opciones.isSet(version) || opciones.isSet(soloSiFalta) ||
                           opciones.isSet(remoto) || opciones.isSet(objetos) ||
                           opciones.isSet(podar) || opciones.isSet(zsync);
    // isSet() is true only for options given on the command line, so the default values of
    // --manifiesto and --caducidad do not trigger this.
    const bool deComprobar =
        opciones.isSet(deComprobacion.clave) || opciones.isSet(deComprobacion.espejo) ||
        opciones.isSet(deComprobacion.manifiesto) || opciones.isSet(deComprobacion.caducidad) ||
        opciones.isSet(deComprobacion.completo) || opciones.isSet(deComprobacion.json);
    if (opciones.isSet(deComprobacion.comprobar)) {
        if (deGenerar)
            return fallar(QStringLiteral("--comprobar no se combina con las opciones que "
                                         "escriben un manifiesto"),
                          2);
        return comprobar(opciones, deComprobacion);
    }
    if (deComprobar)
        return fallar(QStringLiteral("--clave, --espejo, --manifiesto, --caducidad, --completo y "
                                     "--json van con --comprobar"),
                      2);
    const QStringList posicionales = opciones.positionalArguments();
    if (posicionales.size() != 2)
        return fallar(QStringLiteral("uso: velmora-manifiesto [opciones] carpeta salida, o "
                                     "velmora-manifiesto --comprobar URL [opciones]"),
                      2);

    const bool conObjetos = opciones.isSet(objetos);
    // Both options decide the remote path of an entry, and in object mode generarEntradas would
    // drop the prefix without a word.
    if (conObjetos && opciones.isSet(remoto))
        return fallar(QStringLiteral("--objetos y --remoto no se combinan"), 2);
    bool podarValido = true;
    // Without --podar the text is empty, the conversion fails and conservar is 0. That does no
    // harm, because both are looked at only when the option is set.
    const int conservar = opciones.value(podar).toInt(&podarValido);
    // A count below 1 is refused here because podarObjetos does not check it: with 0 no release
    // would protect its objects.
    if (opciones.isSet(podar) && (!conObjetos || !podarValido || conservar < 1))
        return fallar(QStringLiteral("--podar pide --objetos y un número de publicaciones mayor "
                                     "que cero"),
                      2);
    const QString servidor = opciones.value(objetos);
    // Objects inside the game folder would be picked up as game files by the next run and
    // published again. The game folder itself is refused as well.
    if (conObjetos && dentroDe(servidor, posicionales[0]))
        return fallar(QStringLiteral("la carpeta de objetos no puede estar dentro de la carpeta "
                                     "del juego"),
                      2);

    // Also 0 when the option is missing, and that value later switches the control files off. Only
    // an option that was given and reads as 0 is an error.
    const qint64 minimoZsync = leerTamano(opciones.value(zsync));
    if (opciones.isSet(zsync) && minimoZsync <= 0)
        return fallar(QStringLiteral("--zsync pide un tamaño mayor que cero, como 1M"), 2);

    // Filled by position, so the order must follow the fields of PedidoManifiesto: folder,
    // version, patterns, remote prefix, excluded file. Several are strings, and swapping two would
    // still compile. The output goes in as the excluded file, so that a manifest written into the
    // game folder by an earlier run does not list itself.
    PedidoManifiesto pedido{posicionales[0], opciones.value(version), opciones.values(soloSiFalta),
                            opciones.value(remoto), posicionales[1]};
    pedido.objetos = conObjetos;
    try {
        // The entries and the text are complete before anything is written, so a refused name or
        // an unreadable file leaves the server's folder as it was.
        const QList<Entrada> entradas = generarEntradas(pedido);
        const QString texto = textoManifiesto(pedido.version, entradas);
        // Objects and control files first and the manifest last: no player reads a manifest
        // whose files are not there yet.
        if (conObjetos) {
            const int nuevos = publicarObjetos(pedido.carpeta, servidor, entradas);
            // Recorded only once all the objects are in place, and before the pruning below, which
            // has to find this release among the newest records to keep its objects.
            registrarPublicacion(servidor, texto);
            std::printf("%d objetos nuevos\n", nuevos);
        }
        if (minimoZsync > 0)
            std::printf("%d archivos de control zsync\n",
                        escribirControlesZsync(pedido.carpeta, conObjetos ? servidor : QString(),
                                               entradas, minimoZsync));
        escribirManifiesto(posicionales[1], texto);
        // Pruning comes after the new manifest is in place, since the manifest it replaces may
        // still name objects that are about to go. With "--podar 1" those that only earlier
        // releases listed are deleted.
        if (opciones.isSet(podar))
            std::printf("%d objetos borrados\n", podarObjetos(servidor, conservar));
    } catch (const ErrorLauncher& error) {
        // Steps already done are not undone: if pruning fails, for instance, the code is 1
        // although the new manifest has been written.
        return fallar(error.mensaje(), 1);
    }
    return 0;
}
