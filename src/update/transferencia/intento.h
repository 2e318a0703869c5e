#pragma once

#include "base/reloj.h"
#include "base/resumen.h"
#include "red/http.h"
#include "red/ritmo_minimo.h"
#include "update/transferencia/archivo_parte.h"
#include "update/transferencia/escritura_parte.h"
#include "update/transferencia/ritmo.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

/// Deletes a QObject on the next turn of the event loop.
struct BorrarLuegoObjeto {
    void operator()(QObject* objeto) const {
        if (objeto)
            objeto->deleteLater();
    }
};

/// One attempt to fetch the rest of a file into its part file: asks for the bytes from yaBajado
/// on, hands them as they arrive to EscrituraParte, which appends and hashes them off the event
/// loop, never past total; reports the growing count, watches for a stalled connection (too few
/// bytes for too long, RitmoMinimo) and ends exactly once, when every byte received is in the
/// part file. Used for one attempt only, and destroyed outside the signals of its reply (by
/// deleteLater from its own).
class Intento : public QObject {
    Q_OBJECT

public:
    struct Resultado {
        /// SHA-256 of the whole part file: the bytes present before and those received.
        QByteArray resumen;
        /// Bytes of the file now present.
        qint64 leido = 0;
    };

    /// sha already holds the yaBajado bytes present in parte; progreso is told the new byte
    /// count after every chunk.
    Intento(QString parte, Resumen sha, qint64 yaBajado, qint64 total,
            std::function<void(qint64)> progreso, ServicioHttp& http, Reloj& reloj);
    ~Intento() override;

    /// Runs the transfer; throws ErrorLauncher or ErrorPlataforma when it fails.
    QCoro::Task<Resultado> bajar(QUrl url);

    /// Reads the body only as fast as ritmo allows (none: as fast as it comes); transfers that
    /// share one ritmo share its rate. The reply's bounded read buffer then holds the socket
    /// back, so the server is slowed as well.
    void limitar(std::shared_ptr<Ritmo> ritmo);
    /// The part file the caller has just started, open at its empty end: the attempt writes
    /// through it rather than opening it once more.
    void usarParte(ArchivoParte empezada);
    /// Where the part file of a file that fits in one block is closed, with those of other
    /// attempts; none: by the attempt itself.
    void cerrarEn(std::shared_ptr<CierresEnLote> cierres);

    static constexpr Milisegundos intervaloVigia{2'000};
    /// The whole transfer may last this long; tests shorten it.
    Milisegundos plazoTotal{7LL * 24 * 3600 * 1000};

private:
    /// A head seen while the reply runs may be a redirect the manager follows; the one seen at
    /// its end is the answer.
    enum class Cabecera { provisional, definitiva };

    void vigilar();
    void recibirCabecera(Cabecera cabecera);
    void recibirDatos();
    void completar();
    void esperarRitmo();
    /// Stops the transfer; the end is told once what was received is in the part file.
    void terminar(std::exception_ptr error = nullptr);
    void escrituraCerrada();
    /// Resumes bajar() at once, on the turn that tells the end.
    void avisarFin();
    /// The writer's digest, or the failure of its writes.
    void tomarResumen();
    /// The part file cannot be opened or written: a local failure, not a network one.
    std::exception_ptr errorEscritura(int numero) const;

    Resumen sha_;
    std::unique_ptr<EscrituraParte> escritura_;
    QByteArray resumen_;
    qint64 leido_;
    const qint64 total_;
    std::function<void(qint64)> progreso_;
    Milisegundos inicio_;
    RitmoMinimo minimo_;
    std::shared_ptr<Latido> vigia_;
    Respuesta tarea_;
    const QString parte_;
    ArchivoParte empezada_;
    const qint64 yaBajado_;
    bool cabeceraVista_ = false;
    bool terminado_ = false;
    std::exception_ptr error_;
    std::shared_ptr<Ritmo> ritmo_;
    std::shared_ptr<CierresEnLote> cierres_;
    bool despertarPendiente_ = false;
    bool finPendiente_ = false;
    /// bajar() waiting for the end.
    std::coroutine_handle<> espera_;

    ServicioHttp& http_;
    Reloj& reloj_;
};
