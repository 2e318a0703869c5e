#include "base/error.h"
#include "base/hex.h"
#include "base/plataforma.h"
#include "base/resumen.h"
#include "base/suma.h"
#include "base/texto.h"
#include "red/http.h"
#include "settings/soporte.h"
#include "update/delta/delta.h"
#include "update/descarga/fase_descarga.h"
#include "update/integridad/hash_archivo.h"
#include "update/transferencia/archivo_parte.h"
#include "update/transferencia/colocacion.h"
#include "update/transferencia/fuentes.h"
#include "update/transferencia/intento.h"
#include "update/transferencia/limpieza_partes.h"
#include "update/transferencia/partes_adelantadas.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

constexpr int intentos = 8;

} // namespace

QCoro::Task<> FaseDescarga::bajar(Entrada entrada, QString destino) {
    co_await bajarAParte(entrada, destino);
    colocarParte(parteDe(destino), destino);
    prepararArchivo(entrada.ruta, destino);
}

QCoro::Task<bool> FaseDescarga::bajarAParte(Entrada entrada, QString destino) {
    // In a folder this phase made, the first attempt finds no older copy, no part file and no
    // record of a delta: three lookups of missing names per file on a fresh install.
    const bool carpetaNueva = prepararDestino(destino);
    // Once a phase: the mark stays until the phase has ended.
    if (!partesAnotadas_) {
        anotarPartes(soporte());
        partesAnotadas_ = avance_ != nullptr;
    }
    const QString parte = parteDe(destino);
    const QUrl enBase = Fuentes::urlDe(estado_.config.baseUrl, entrada.remota);
    if (!enBase.isValid())
        throw ErrorLauncher(QStringLiteral("URL no válida"));
    // Without mirrors every attempt asks the patch server: its URL is made once.
    const auto urlEn = [&](int fuente) {
        return fuentes().base(fuente) == estado_.config.baseUrl
                   ? enBase
                   : fuentes().url(fuente, entrada.remota);
    };

    // An older copy at the destination may hold most of the new file: then only the blocks
    // that changed are fetched, from the source that would serve the first attempt.
    if (!carpetaNueva &&
        co_await bajarDelta(http_, reloj_, entrada, urlEn(fuentes().actual()), destino, parte,
                            ritmoDeDescargas(), avisoDeProgreso(entrada)))
        co_return false;
    for (int n = 1;; ++n) {
        const int fuente = fuentes().actual();
        const QUrl url = urlEn(fuente);
        // A line per attempt, one string built at once.
        emit suceso(entrada.ruta + QStringLiteral(": intento ") + QString::number(n) + u'/' +
                    QString::number(intentos) + QStringLiteral(" desde ") +
                    fuentes().nombre(fuente));
        QString causa;
        try {
            if (co_await intento(entrada, url, parte, carpetaNueva && n == 1))
                co_return carpetaNueva;
            descartarParte(parte);
            causa = QStringLiteral("descarga dañada");
        } catch (const ErrorLocal&) {
            // The disk, not the connection: another attempt would fail the same way.
            throw;
        } catch (const std::exception& error) {
            causa = descripcion(error);
        }
        fuentes().fallo(fuente);

        if (n == intentos)
            throw ErrorLauncher("No se pudo descargar " + entrada.ruta + " (" + causa +
                                "). Revisa tu conexión y pulsa Reintentar: seguirá donde iba.");
        const int espera = std::min(1 << n, 20);
        emit suceso(QStringLiteral("%1: el intento %2 falló (%3); otro en %4 s")
                        .arg(entrada.ruta, QString::number(n), causa, QString::number(espera)));
        for (int s = espera; s >= 1; --s) {
            estado_.ponerEstado(std::nullopt,
                                QStringLiteral("%1  ·  conexión cortada, reintento %2/7 en %3 s")
                                    .arg(entrada.ruta, QString::number(n), QString::number(s)),
                                std::nullopt);
            co_await reloj_.esperar(std::chrono::seconds(1));
        }
    }
}

QCoro::Task<bool> FaseDescarga::intento(Entrada entrada, QUrl url, QString parte, bool sinParte) {
    qint64 presentes = sinParte ? 0 : bytesAprovechables(parte, entrada);
    ArchivoParte empezada;
    if (presentes == 0) {
        empezada =
            sinParte && partes_ ? partes_->tomar(parte, entrada) : empezarParte(parte, entrada);
        notasEscritas_ = notasEscritas_ || empezada.conNota();
    }

    Resumen sha(Resumen::Algoritmo::sha256);
    if (presentes > 0) {
        // A part file of a large file takes seconds to read: keep the UI thread free meanwhile.
        // The future is a named local: g++ 12 miscounts the copies held by a capturing lambda
        // that is a temporary of a co_await expression.
        QFuture<LecturaArchivo> enCurso = QtConcurrent::run(sumarArchivo, parte, &sha);
        const LecturaArchivo lectura = co_await enCurso;
        if (lectura.lectura == Lectura::interrumpida)
            throw ErrorLocal(QStringLiteral("No se pudo leer"), parte, lectura.numero);
        // Bytes that cannot be read cannot enter the digest: fetch the whole file again.
        if (lectura.lectura == Lectura::sinAbrir) {
            presentes = 0;
            sha = Resumen(Resumen::Algoritmo::sha256);
        }
    }
    if (presentes >= entrada.size)
        co_return hex(sha.terminar()) == entrada.hash;

    auto progreso = avisoDeProgreso(entrada);
    // Deleted on a later turn of the event loop: its end reaches us from inside its own callback.
    const std::unique_ptr<Intento, BorrarLuegoObjeto> transferencia(new Intento(
        parte, std::move(sha), presentes, entrada.size, std::move(progreso), http_, reloj_));
    transferencia->limitar(ritmoDeDescargas());
    transferencia->usarParte(std::move(empezada));
    transferencia->cerrarEn(cierres_);
    const Intento::Resultado resultado = co_await transferencia->bajar(url);
    co_return hex(resultado.resumen) == entrada.hash;
}

// Built again when the settings changed since the last download.
Fuentes& FaseDescarga::fuentes() {
    const Config& config = estado_.config;
    if (!fuentes_.deLista(config.espejos, config.baseUrl))
        fuentes_ = Fuentes(config.espejos, config.baseUrl);
    return fuentes_;
}

// A folder where the file belongs would only refuse the move after the whole transfer. In a
// folder this phase made, only another entry's folder could stand there (a manifest that lists a
// path as both), and the move then refuses it the same way.
bool FaseDescarga::prepararDestino(const QString& destino) {
    const QString carpeta = QFileInfo(destino).absolutePath();
    // Files of one folder follow each other in a download phase: a folder made for the previous
    // file is not asked for again (a failing mkdir and a stat per file).
    if (carpeta != carpetaPreparada_) {
        const bool existia = QFileInfo::exists(carpeta);
        if (const int numero = crearCarpetas(carpeta))
            throw ErrorLocal(QStringLiteral("No se pudo crear la carpeta"), carpeta, numero);
        carpetaPreparada_ = avance_ ? carpeta : QString();
        if (!existia && avance_)
            carpetasNuevas_.insert(carpeta);
    }
    if (carpetasNuevas_.contains(carpeta)) {
        adelantarPartes(carpeta);
        return true;
    }
    const QFileInfo info(destino);
    if (info.isDir() && !info.isSymLink())
        throw ErrorLocal(QStringLiteral("No se pudo reemplazar"), destino, EISDIR);
    return false;
}

void prepararArchivo(const QString& ruta, const QString& archivo) {
    quitarCuarentena(archivo);
    if (ruta.contains(QStringLiteral(".app/Contents/MacOS/")) ||
        ruta.startsWith(QStringLiteral("launcher/")))
        hacerEjecutable(archivo);
}
