// Taking a bad release back, as README's steps say: the previous release's manifest (kept in
// publicaciones/ by the tool) published again and signed anew, with a newer time. A player's
// launcher, run for real and headless, that already installed the bad release goes back to the
// previous one: the newest-signature floor stops an old signature, not an old release.

#include "support/carpeta_temporal.h"
#include "support/minisign.h"
#include "support/nginx.h"
#include "support/resumen.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Milliseconds a child process may take, 90 s, before the wait counts as a failure.
constexpr int tiempoMaximo = 90'000;

using Archivos = std::vector<std::pair<QString, QByteArray>>;

// The code stays at -1 when the process did not end normally, so a comparison with 0 or 1 fails in
// that case too.
struct Salida {
    int codigo = -1;
    QStringList lineas;

    QString ultima() const { return lineas.isEmpty() ? QString() : lineas.back(); }
    std::string todo() const { return lineas.join(u'\n').toStdString(); }
};

// Runs a program to its end and returns its exit code with stdout and stderr merged into one list
// of lines. A run that does not end is recorded with ADD_FAILURE, which does not stop the test, so
// the output read so far still comes back for the messages.
Salida ejecutar(const QString& programa, const QStringList& argumentos,
                const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment()) {
    QProcess proceso;
    proceso.setProcessEnvironment(entorno);
    proceso.setProcessChannelMode(QProcess::MergedChannels);
    proceso.start(programa, argumentos);
    Salida salida;
    if (!proceso.waitForFinished(tiempoMaximo))
        ADD_FAILURE() << programa.toStdString() << " did not end";
    else if (proceso.exitStatus() == QProcess::NormalExit)
        salida.codigo = proceso.exitCode();
    // Skipping empty parts drops the piece after the final newline; otherwise ultima() would be
    // empty instead of the last line printed.
    salida.lineas = QString::fromUtf8(proceso.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return salida;
}

// Sets up a whole release cycle on one machine: nginx serves the release folder, app holds the
// launcher with its configuration, and datos and estado take the place of the user's XDG folders.
// Each test publishes, signs and updates in that order, and then looks at what is installed under
// datos.
class Retirada : public ConDosClaves {
protected:
    void SetUp() override {
        ASSERT_TRUE(nginx.enMarcha()) << nginx.registro().toStdString();
        // The launcher runs from a copy, so that the launcher.cfg written beside it can name this
        // nginx and the first key.
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_EJECUTABLE), app.ruta(u"VELMORA"_qs)));
        app.escribir(u"launcher.cfg"_qs, "url = " + nginx.url().toEncoded() +
                                             "\nclaves = " + primera->publica().toUtf8() + "\n");
        entorno.insert(u"XDG_DATA_HOME"_qs, datos.ruta());
        entorno.insert(u"XDG_STATE_HOME"_qs, estado.ruta());
        // Qt's offscreen platform lets the launcher run without a display.
        entorno.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    }

    /// Writes a release as objects (keeping three releases' objects) and its manifest.
    void publicar(const QString& version, const Archivos& archivos) {
        CarpetaTemporal carpeta;
        for (const auto& [ruta, bytes] : archivos)
            carpeta.escribir(ruta, bytes);
        const Salida salida =
            ejecutar(QStringLiteral(VELMORA_MANIFIESTO),
                     {u"--version"_qs, version, u"--objetos"_qs, nginx.raiz().ruta(), u"--podar"_qs,
                      u"3"_qs, carpeta.ruta(), nginx.raiz().ruta(u"manifest_mac.txt"_qs)});
        ASSERT_EQ(salida.codigo, 0) << salida.todo();
    }

    /// minisign -Sm manifest_mac.txt, signed at the given time.
    void firmar(qint64 segundos) {
        // Signs whatever manifest is in the server's root at this moment, so it must run after
        // publicar or after the manifest is replaced. The time travels in the signature's
        // timestamp comment.
        nginx.raiz().escribir(
            u"manifest_mac.txt.minisig"_qs,
            primera->firmar(nginx.raiz().leer(u"manifest_mac.txt"_qs), Firmado::previoHash,
                            u"timestamp:%1\tfile:manifest_mac.txt"_qs.arg(segundos)));
    }

    // Each call is a new process, so what one update leaves for the next is only what lies on
    // disk.
    Salida actualizar() const {
        return ejecutar(app.ruta(u"VELMORA"_qs), {u"--actualizar"_qs}, entorno);
    }

    // Compares only the listed files, byte for byte; extra files in the installation go unnoticed.
    bool instalados(const Archivos& archivos) const {
        for (const auto& [ruta, bytes] : archivos)
            if (datos.leer(u"VELMORA/"_qs + ruta) != bytes)
                return false;
        return true;
    }

    // Both releases use the same paths with different contents, so instalados can tell which of
    // them is on disk.
    const Archivos buena = {{u"pack/root.pck"_qs, aleatorio(200'000, 1)},
                            {u"datos/mapa.txt"_qs, "mapa bueno"}};
    const Archivos mala = {{u"pack/root.pck"_qs, aleatorio(200'000, 2)},
                           {u"datos/mapa.txt"_qs, "mapa roto"}};
    ServidorNginx nginx;
    CarpetaTemporal app;
    CarpetaTemporal datos;
    CarpetaTemporal estado;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
};

TEST_F(Retirada, ElManifiestoAnteriorFirmadoDeNuevoSeInstalaSobreElMalo) {
    // The signatures are dated two hours ago, one hour ago and now, so each real signing is newer
    // than the one before.
    const qint64 ahora = QDateTime::currentSecsSinceEpoch();
    publicar(u"1"_qs, buena);
    firmar(ahora - 7200);
    // Kept now because signing the second release overwrites this file.
    const QByteArray firmaBuena = nginx.raiz().leer(u"manifest_mac.txt.minisig"_qs);
    ASSERT_EQ(actualizar().codigo, 0);

    publicar(u"2"_qs, mala);
    firmar(ahora - 3600);
    const Salida conMala = actualizar();
    ASSERT_EQ(conMala.codigo, 0) << conMala.todo();
    ASSERT_TRUE(instalados(mala));

    // Serving the previous release as it was signed then is what the floor is for.
    const QStringList publicaciones = QDir(nginx.raiz().ruta(u"publicaciones"_qs))
                                          .entryList({u"*.txt"_qs}, QDir::Files, QDir::Name);
    // Sorted by name, the first of the two kept manifests is taken as the earlier release.
    ASSERT_EQ(publicaciones.size(), 2);
    const QByteArray anterior = nginx.raiz().leer(u"publicaciones/"_qs + publicaciones[0]);
    // The old signature goes back together with the manifest it was made for, so the pair still
    // matches and its age is the reason for the refusal.
    nginx.raiz().escribir(u"manifest_mac.txt.minisig"_qs, firmaBuena);
    nginx.raiz().escribir(u"manifest_mac.txt"_qs, anterior);
    const Salida vieja = actualizar();
    EXPECT_EQ(vieja.codigo, 1);
    EXPECT_EQ(vieja.ultima(), u"No se pudo actualizar\tEl manifiesto del servidor es más antiguo "
                              "que el ya instalado.\t0"_qs);
    // The refused update leaves the installed release as it was.
    EXPECT_TRUE(instalados(mala));

    // The take-back: the same manifest, signed anew.
    firmar(ahora);
    // The publishing tool also checks the server over HTTP with the public key, before the
    // launcher is run against it.
    const Salida comprobada =
        ejecutar(QStringLiteral(VELMORA_MANIFIESTO),
                 {u"--comprobar"_qs, nginx.url().toString(), u"--clave"_qs, primera->publica()});
    EXPECT_EQ(comprobada.codigo, 0) << comprobada.todo();
    const Salida retirada = actualizar();
    EXPECT_EQ(retirada.codigo, 0) << retirada.todo();
    EXPECT_TRUE(retirada.ultima().startsWith(u"¡Listo para jugar!"_qs)) << retirada.todo();
    EXPECT_TRUE(instalados(buena));
    // The stored stamp is the new signing time in seconds, although the release it belongs to is
    // the older one.
    EXPECT_EQ(datos.leer(u"VELMORA/launcher.sello"_qs), QByteArray::number(ahora));
}

} // namespace
