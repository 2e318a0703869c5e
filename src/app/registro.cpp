#include "app/registro.h"

#include "base/error.h"
#include "base/plataforma.h"
#include "base/texto.h"
#include "settings/soporte.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    const QByteArray linea = (ahora().toString(Qt::ISODateWithMs) + QStringLiteral(" [") +
                              proceso_ + QStringLiteral("] ") + escaparControles(texto) + u'\n')
                                 .toUtf8();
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
    // The size comes from the open file itself; the rare rotation opens it again. Four calls a
    // line (open, size, write, close): a download attempt writes one.
    ArchivoAbierto archivo;
    int numero = archivo.abrir(archivo_, ArchivoAbierto::Apertura::alFinal);
    if (numero == 0) {
        const qint64 tamano = archivo.marca().size;
        if (tamano > 0 && tamano + linea.size() > limite_) {
            archivo.cerrar();
            rotar();
            numero = archivo.abrir(archivo_, ArchivoAbierto::Apertura::alFinal);
        }
    }
    if (numero == 0)
        numero = archivo.escribir(linea);
    if (numero != 0)
        avisarFallo(descripcionErrno(numero));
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
