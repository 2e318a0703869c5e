// Checking the signature of a large manifest (default 64 MiB) in both of minisign's forms,
// against `minisign -V` of the same file and signature; beside it, what receiving the manifest
// from nginx on loopback costs, and reading it from the page cache.
//   firma_bench [MiB]

#include "banco.h"
#include "red/http.h"
#include "support/carpeta_temporal.h"
#include "support/minisign.h"
#include "support/nginx.h"
#include "update/firma/firma.h"
#include "update/transferencia/texto_remoto.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

namespace {

// Manifest lines as the tool writes them, so the benchmark hashes text of the real shape.
QByteArray manifiestoDe(qint64 bytes) {
    QByteArray texto = "#version\t1.0\n";
    texto.reserve(bytes + 200);
    for (qint64 i = 0; texto.size() < bytes; ++i) {
        texto +=
            QByteArray::number(quint64(i) * 0x9E3779B97F4A7C15ull, 16).rightJustified(64, '0') +
            '\t' + QByteArray::number(i * 37) + "\t\tdatos/" + QByteArray::number(i / 100) +
            "/archivo" + QByteArray::number(i) + ".bin\n";
    }
    texto.truncate(texto.lastIndexOf('\n', bytes) + 1);
    return texto;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const qint64 bytes = banco::argumento(argc, argv, 1, 64) << 20;
    CarpetaTemporal carpeta;
    const QByteArray manifiesto = manifiestoDe(bytes);
    const QString archivo = carpeta.escribir(QStringLiteral("manifest_mac.txt"), manifiesto);
    ParClaves claves;
    const QString publica = claves.publica();
    const QList<ClavePublica> confiables{leerClavePublica(publica)};

    const double lectura = banco::mejorTiempo(3, [&] {
        QFile entrada(archivo);
        if (!entrada.open(QIODevice::ReadOnly) || entrada.readAll().size() != manifiesto.size())
            std::exit(1);
    });
    ServidorNginx nginx;
    if (!nginx.enMarcha()) {
        std::fprintf(stderr, "nginx does not start: %s\n", nginx.registro().constData());
        return 1;
    }
    nginx.raiz().escribir(QStringLiteral("manifest_mac.txt"), manifiesto);
    ServicioHttp http;
    const auto peticion = http.peticion(QUrl(nginx.url().toString() + "manifest_mac.txt"),
                                        http.plazos.transferencia, Agente::launcher);
    const double recepcion = banco::mejorTiempo(3, [&] {
        if (QCoro::waitFor(http.traer(peticion, TextoRemoto::limiteManifiesto())).cuerpo.size() !=
            manifiesto.size())
            std::exit(1);
    });
    std::printf("%lld MiB manifest: receiving it from nginx %.3f s, reading it from the page "
                "cache %.3f s\n",
                bytes >> 20, recepcion, lectura);

    for (const Firmado forma : {Firmado::previoHash, Firmado::legado}) {
        const char* nombre = forma == Firmado::previoHash ? "ED (BLAKE2b-512)" : "Ed (legacy)";
        const QByteArray firma = claves.firmar(manifiesto, forma);
        const QString archivoFirma = carpeta.escribir(QStringLiteral("firma.minisig"), firma);
        const double referencia = banco::mejorTiempo(3, [&] {
            banco::ejecutar(QStringLiteral("minisign"),
                            {QStringLiteral("-V"), QStringLiteral("-q"), QStringLiteral("-P"),
                             publica, QStringLiteral("-m"), archivo, QStringLiteral("-x"),
                             archivoFirma});
        });
        const double nuestro = banco::mejorTiempo(
            3, [&] { verificarFirma(leerFirma(firma), manifiesto, confiables); });
        std::printf("%s: launcher %.3f s, %.2f of receiving the manifest (goal < 1)\n", nombre,
                    nuestro, nuestro / recepcion);
        // The default form is bound by BLAKE2b-512 on both sides.
        banco::informe(nombre, nuestro, referencia,
                       forma == Firmado::previoHash ? "about 1" : ">= 1");
    }
    return 0;
}
