#include "update/relevo/relevo.h"

#include "base/plataforma.h"
#include "base/procesos.h"
#include "update/relevo/aviso_relevo.h"

#include <cerrno>
#include <optional>

namespace {

Veredicto fallidoAlArrancar(int error) {
    // Lack of processes or memory says nothing about the build; every other failure of the
    // exec does (wrong format or architecture, missing interpreter, no execute permission).
    if (error == EAGAIN || error == ENOMEM)
        return {Veredicto::Tipo::sinProbar,
                QStringLiteral("no se pudo arrancar (%1)").arg(descripcionErrno(error))};
    const QString motivo = error == ENOEXEC ? QStringLiteral("no es un programa para este equipo")
                                            : descripcionErrno(error);
    return {Veredicto::Tipo::rechazada, QStringLiteral("no se puede ejecutar (%1)").arg(motivo)};
}

class RelevoProceso final : public Relevo {
public:
    RelevoProceso(const QString& programa, const QStringList& argumentos) {
        int ajeno = -1;
        if (const int error = abrirParCanales(canal_, ajeno)) {
            alArrancar_ = {Veredicto::Tipo::sinProbar,
                           QStringLiteral("no se pudo arrancar (%1)").arg(descripcionErrno(error))};
            return;
        }
        const int error = lanzarConCanal(programa, argumentos, variableRelevo, ajeno, pid_);
        cerrarCanal(ajeno);
        if (error != 0) {
            alArrancar_ = fallidoAlArrancar(error);
            soltarCanal();
        }
    }

    // One that proved itself is left running: a closed channel also tells it to go on.
    ~RelevoProceso() override {
        if (!vive_)
            detener();
        soltarCanal();
    }

    QCoro::Task<Veredicto> esperarVida(Reloj& reloj, Milisegundos plazo) override {
        if (alArrancar_)
            co_return *alArrancar_;
        EsperaPalabra espera(canal_, palabraVivo, reloj, plazo);
        const EsperaPalabra::Resultado resultado = co_await espera.resultado();
        if (resultado == EsperaPalabra::Resultado::dicha) {
            vive_ = true;
            co_return Veredicto{Veredicto::Tipo::vive, {}};
        }
        const bool enSilencio = resultado == EsperaPalabra::Resultado::silencio;
        detener();
        co_return Veredicto{
            Veredicto::Tipo::rechazada,
            enSilencio ? QStringLiteral("no respondió en %1 s")
                             .arg(std::chrono::duration_cast<std::chrono::seconds>(plazo).count())
                       : causaDelFin()};
    }

    void detener() override {
        if (pid_ <= 0)
            return;
        // The whole group: a script's own children go with it.
        detenerGrupo(pid_);
        detenido_ = true;
        recoger(Senales::propias);
        soltarCanal();
    }

    void ceder() override {
        if (canal_ >= 0)
            decirPalabra(canal_, palabraSigue);
        soltarCanal();
    }

    int esperarFin() override {
        // The new instance runs in a process group of its own, which the terminal's and a
        // supervisor's signals do not reach.
        if (pid_ > 0)
            recoger(Senales::reenviadas);
        return fin_ ? fin_->estado() : 1;
    }

private:
    void recoger(Senales senales) {
        fin_ = esperarProceso(pid_, senales);
        pid_ = -1;
    }

    QString causaDelFin() const {
        if (!fin_)
            return QStringLiteral("terminó al arrancar");
        if (fin_->salida)
            return QStringLiteral("terminó al arrancar (estado %1)").arg(*fin_->salida);
        // It closed the channel and went on: the kill that ended it was ours.
        if (detenido_ && fin_->detenido)
            return QStringLiteral("cerró el aviso sin responder");
        return QStringLiteral("se cerró al arrancar (señal %1)").arg(fin_->senal);
    }

    void soltarCanal() {
        if (canal_ >= 0)
            cerrarCanal(canal_);
        canal_ = -1;
    }

    qint64 pid_ = -1;
    int canal_ = -1;
    std::optional<Veredicto> alArrancar_;
    std::optional<FinProceso> fin_;
    bool detenido_ = false;
    bool vive_ = false;
};

} // namespace

std::unique_ptr<Relevo> iniciarRelevo(const QString& programa, const QStringList& argumentos) {
    return std::make_unique<RelevoProceso>(programa, argumentos);
}
