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

void Registro::anotar(const QString& texto) {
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
    // Opened first: the time's offset comes with the file.
    int numero = abrirSiToca();
    const QByteArray linea = (hora() + QStringLiteral(" [") + proceso_ + QStringLiteral("] ") +
                              escaparControles(texto) + u'\n')
                                 .toUtf8();
    if (numero == 0 && tamano_ > 0 && tamano_ + linea.size() > limite_) {
        abierto_.cerrar();
        rotar();
        numero = abrir();
    }
    if (numero == 0)
        numero = abierto_.escribir(linea);
    if (numero != 0) {
        abierto_.cerrar();
        avisarFallo(descripcionErrno(numero));
        return;
    }
    tamano_ += linea.size();
}

QString Registro::hora() const {
    if (ahora)
        return ahora().toString(Qt::ISODateWithMs);
    // Formatting through QDateTime was most of the cost of a line.
    return horaIso(QDateTime::currentMSecsSinceEpoch() + qint64(desfaseUtc_) * 1000);
}

int Registro::abrirSiToca() {
    if (abierto_.abierto() && reloj() - abiertoEn_ < vigencia)
        return 0;
    return abrir();
}

// The size comes from the open file itself, then from what this instance appends to it.
int Registro::abrir() {
    if (const int numero = abierto_.abrir(archivo_, ArchivoAbierto::Apertura::alFinal))
        return numero;
    tamano_ = std::max<qint64>(abierto_.marca().size, 0);
    abiertoEn_ = reloj();
    desfaseUtc_ = QDateTime::currentDateTime().offsetFromUtc();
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
