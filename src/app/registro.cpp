#include "app/registro.h"

#include "base/error.h"
#include "base/plataforma.h"
#include "base/texto.h"
#include "settings/soporte.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

Registro::Registro(QString archivo, qint64 limite)
    : archivo_(std::move(archivo)), limite_(limite),
      proceso_(QString::number(QCoreApplication::applicationPid())) {}

QString Registro::archivoPorDefecto() {
#ifdef Q_OS_MACOS
    return QDir::homePath() + QStringLiteral("/Library/Logs/") + nombreApp +
           QStringLiteral("/launcher.log");
#else
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG's base directory rules ignore a relative path.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + u'/' + nombreApp + QStringLiteral("/launcher.log"));
#endif
}

Registro::~Registro() {
    {
        std::lock_guard cerrojo(mutex_);
        terminar_ = true;
    }
    cambio_.notify_all();
    if (escritor_.joinable())
        escritor_.join();
}

void Registro::anotar(const QString& texto) {
    const Milisegundos cuando = reloj();
    const QByteArray linea = (hora(cuando) + QStringLiteral(" [") + proceso_ +
                              QStringLiteral("] ") + escaparControles(texto) + u'\n')
                                 .toUtf8();
    std::lock_guard cerrojo(mutex_);
    if (!escritor_.joinable())
        escritor_ = std::thread([this] { escribir(); });
    esperando_.append(linea.constData(), std::size_t(linea.size()));
    finalesEsperando_.push_back({esperando_.size(), cuando});
    ++dadas_;
    // The thread waits only with nothing to write.
    if (finalesEsperando_.size() == 1)
        cambio_.notify_all();
}

void Registro::vaciar() {
    std::unique_lock cerrojo(mutex_);
    const std::uint64_t dadas = dadas_;
    ++vaciando_;
    cambio_.notify_all();
    cambio_.wait(cerrojo, [&] { return escritas_ >= dadas; });
    --vaciando_;
}

QString Registro::hora(Milisegundos cuando) {
    if (ahora)
        return ahora().toString(Qt::ISODateWithMs);
    if (!desfaseLeido_ || cuando - *desfaseLeido_ >= vigencia) {
        desfaseUtc_ = QDateTime::currentDateTime().offsetFromUtc();
        desfaseLeido_ = cuando;
    }
    // Formatting through QDateTime was most of the cost of a line.
    return horaIso(QDateTime::currentMSecsSinceEpoch() + qint64(desfaseUtc_) * 1000);
}

void Registro::escribir() {
    std::unique_lock cerrojo(mutex_);
    for (;;) {
        cambio_.wait(cerrojo, [this] { return !finalesEsperando_.empty() || terminar_; });
        if (finalesEsperando_.empty())
            return;
        // The lines of the next moments go with these: a wake-up and a write per line cost
        // more than the line.
        cambio_.wait_for(cerrojo, reunion, [this] { return terminar_ || vaciando_ > 0; });
        std::swap(esperando_, enEscritura_);
        std::swap(finalesEsperando_, finalesEnEscritura_);
        cerrojo.unlock();
        escribirLineas(enEscritura_, finalesEnEscritura_);
        const std::size_t escritas = finalesEnEscritura_.size();
        enEscritura_.clear();
        finalesEnEscritura_.clear();
        cerrojo.lock();
        escritas_ += escritas;
        cambio_.notify_all();
    }
}

// As many lines in one write as the file takes before its rotation or its opening again.
void Registro::escribirLineas(const std::string& texto, const std::vector<FinDeLinea>& finales) {
    // The folder is made once: a failing mkdir of an existing folder per line was most of the
    // cost of a line. Should it go away later, the open below fails and says so.
    if (!carpetaLista_) {
        try {
            crearCarpeta(QFileInfo(archivo_).absolutePath());
        } catch (const std::exception& error) {
            avisarFallo(descripcion(error));
            return;
        }
        carpetaLista_ = true;
    }
    std::size_t desde = 0;
    for (std::size_t i = 0; i < finales.size();) {
        // Each line as if alone: the file opened again once a second, rotated before a line
        // that would pass the limit.
        int numero = abrirSiToca(finales[i].cuando);
        qint64 largo = qint64(finales[i].fin - desde);
        if (numero == 0 && tamano_ > 0 && tamano_ + largo > limite_) {
            abierto_.cerrar();
            rotar();
            numero = abrir(finales[i].cuando);
        }
        // The next lines join it while the file needs neither.
        std::size_t j = i + 1;
        for (; numero == 0 && j < finales.size(); ++j) {
            const qint64 linea = qint64(finales[j].fin - finales[j - 1].fin);
            if (finales[j].cuando - abiertoEn_ >= vigencia || tamano_ + largo + linea > limite_)
                break;
            largo += linea;
        }
        const std::size_t hasta = finales[j - 1].fin;
        if (numero == 0)
            numero =
                abierto_.escribir(QByteArrayView(texto.data() + desde, qsizetype(hasta - desde)));
        if (numero != 0) {
            abierto_.cerrar();
            avisarFallo(descripcionErrno(numero));
        } else {
            tamano_ += largo;
        }
        desde = hasta;
        i = j;
    }
}

int Registro::abrirSiToca(Milisegundos cuando) {
    if (abierto_.abierto() && cuando - abiertoEn_ < vigencia)
        return 0;
    return abrir(cuando);
}

// The size comes from the open file itself, then from what this instance appends to it.
int Registro::abrir(Milisegundos cuando) {
    if (const int numero = abierto_.abrir(archivo_, ArchivoAbierto::Apertura::alFinal))
        return numero;
    tamano_ = std::max<qint64>(abierto_.marca().size, 0);
    abiertoEn_ = cuando;
    return 0;
}

void Registro::rotar() {
    const auto nombre = [this](int n) {
        return n == 0 ? archivo_ : archivo_ + u'.' + QString::number(n);
    };
    QFile::remove(nombre(archivosGuardados - 1));
    for (int n = archivosGuardados - 2; n >= 0; --n)
        QFile::rename(nombre(n), nombre(n + 1));
}

void Registro::avisarFallo(const QString& razon) {
    if (avisado_)
        return;
    avisado_ = true;
    const QString aviso =
        QStringLiteral("No se puede escribir el registro %1: %2\n").arg(archivo_, razon);
    std::fputs(aviso.toUtf8().constData(), stderr);
}
