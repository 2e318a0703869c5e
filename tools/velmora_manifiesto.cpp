// velmora-manifiesto: writes the manifest of a folder of game files for the patch server.

#include "generador_manifiesto.h"
#include "settings/idioma.h"
#include "update/error.h"
#include "update/hash_archivo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

int fallar(const QString& mensaje, int codigo) {
    std::fprintf(stderr, "velmora-manifiesto: %s\n", mensaje.toLocal8Bit().constData());
    return codigo;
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
    opciones.addOptions({version, soloSiFalta, remoto});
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

    const PedidoManifiesto pedido{posicionales[0], opciones.value(version),
                                  opciones.values(soloSiFalta), opciones.value(remoto),
                                  posicionales[1]};
    QString texto;
    try {
        texto = generarManifiesto(pedido);
    } catch (const ErrorLauncher& error) {
        return fallar(error.mensaje(), 1);
    }
    QSaveFile salida(posicionales[1]);
    if (!salida.open(QIODevice::WriteOnly) || salida.write(texto.toUtf8()) < 0 || !salida.commit())
        return fallar(salida.errorString(), 1);
    return 0;
}
