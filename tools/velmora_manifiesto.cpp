// velmora-manifiesto: writes the manifest of a folder of game files for the patch server.

#include "base/error.h"
#include "generador_manifiesto.h"
#include "objetos.h"
#include "settings/idioma.h"
#include "update/delta/escritura_zsync.h"
#include "update/integridad/hash_archivo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

int fallar(const QString& mensaje, int codigo) {
    std::fprintf(stderr, "velmora-manifiesto: %s\n", mensaje.toLocal8Bit().constData());
    return codigo;
}

/// A size in bytes with an optional K, M or G suffix; 0 when it does not read.
qint64 leerTamano(QString texto) {
    qint64 factor = 1;
    const QChar sufijo = texto.isEmpty() ? QChar() : texto.back().toUpper();
    if (sufijo == u'K' || sufijo == u'M' || sufijo == u'G') {
        factor = sufijo == u'K' ? 1LL << 10 : sufijo == u'M' ? 1LL << 20 : 1LL << 30;
        texto.chop(1);
    }
    bool bien = false;
    const qint64 valor = texto.toLongLong(&bien);
    return bien && valor > 0 && valor <= (1LL << 62) / factor ? valor * factor : 0;
}

bool dentroDe(const QString& carpeta, const QString& raiz) {
    const QString absoluta = QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath()) + u'/';
    return absoluta.startsWith(QDir::cleanPath(QFileInfo(raiz).absoluteFilePath()) + u'/');
}

void escribirManifiesto(const QString& archivo, const QString& texto) {
    QSaveFile salida(archivo);
    if (!salida.open(QIODevice::WriteOnly) || salida.write(texto.toUtf8()) < 0 || !salida.commit())
        throw ErrorLauncher(salida.errorString());
}

} // namespace

int main(int argc, char* argv[]) {
    iniciarOpenSsl();
    QCoreApplication app(argc, argv);
    cargarIdiomaPlataforma();

    QCommandLineParser opciones;
    opciones.setApplicationDescription(QStringLiteral(
        "Escribe el manifiesto de una carpeta de archivos del juego: una línea por archivo con "
        "su SHA-256, su tamaño, la marca \"s\" y su ruta."));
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
    opciones.addPositionalArgument(
        QStringLiteral("carpeta"),
        QStringLiteral("Carpeta con los archivos tal como se instalan."));
    opciones.addPositionalArgument(QStringLiteral("salida"),
                                   QStringLiteral("Archivo del manifiesto que se escribe."));
    if (!opciones.parse(app.arguments()))
        return fallar(opciones.errorText(), 2);
    if (opciones.isSet(QStringLiteral("help")))
        opciones.showHelp(0);
    const QStringList posicionales = opciones.positionalArguments();
    if (posicionales.size() != 2)
        return fallar(QStringLiteral("uso: velmora-manifiesto [opciones] carpeta salida"), 2);

    const bool conObjetos = opciones.isSet(objetos);
    if (conObjetos && opciones.isSet(remoto))
        return fallar(QStringLiteral("--objetos y --remoto no se combinan"), 2);
    bool podarValido = true;
    const int conservar = opciones.value(podar).toInt(&podarValido);
    if (opciones.isSet(podar) && (!conObjetos || !podarValido || conservar < 1))
        return fallar(QStringLiteral("--podar pide --objetos y un número de publicaciones mayor "
                                     "que cero"),
                      2);
    const QString servidor = opciones.value(objetos);
    if (conObjetos && dentroDe(servidor, posicionales[0]))
        return fallar(QStringLiteral("la carpeta de objetos no puede estar dentro de la carpeta "
                                     "del juego"),
                      2);

    const qint64 minimoZsync = leerTamano(opciones.value(zsync));
    if (opciones.isSet(zsync) && minimoZsync <= 0)
        return fallar(QStringLiteral("--zsync pide un tamaño mayor que cero, como 1M"), 2);

    PedidoManifiesto pedido{posicionales[0], opciones.value(version), opciones.values(soloSiFalta),
                            opciones.value(remoto), posicionales[1]};
    pedido.objetos = conObjetos;
    try {
        const QList<Entrada> entradas = generarEntradas(pedido);
        const QString texto = textoManifiesto(pedido.version, entradas);
        // Objects and control files first and the manifest last: no player reads a manifest
        // whose files are not there yet.
        if (conObjetos) {
            const int nuevos = publicarObjetos(pedido.carpeta, servidor, entradas);
            registrarPublicacion(servidor, texto);
            std::printf("%d objetos nuevos\n", nuevos);
        }
        if (minimoZsync > 0)
            std::printf("%d archivos de control zsync\n",
                        escribirControlesZsync(pedido.carpeta, conObjetos ? servidor : QString(),
                                               entradas, minimoZsync));
        escribirManifiesto(posicionales[1], texto);
        if (opciones.isSet(podar))
            std::printf("%d objetos borrados\n", podarObjetos(servidor, conservar));
    } catch (const ErrorLauncher& error) {
        return fallar(error.mensaje(), 1);
    }
    return 0;
}
