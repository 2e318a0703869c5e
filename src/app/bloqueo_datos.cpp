#include "app/bloqueo_datos.h"

#include "base/error.h"
#include "update/motor/motor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

BloqueoDatos::BloqueoDatos(const QString& carpeta) : carpeta_(carpeta) {
    tomar();
}

void BloqueoDatos::tomar() {
    ocupado_ = false;
    QDir().mkpath(carpeta_);
    const QByteArray ruta = QFile::encodeName(carpeta_ + QStringLiteral("/launcher.lock"));
    // Close-on-exec: a game or a new launcher started from here must not inherit the lock.
    descriptor_ = ::open(ruta.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0)
        return;
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        ocupado_ = errno == EWOULDBLOCK;
        ::close(descriptor_);
        descriptor_ = -1;
        return;
    }
    // For whoever looks at the folder: which process holds it.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(descriptor_, 0) == 0)
        (void)!::write(descriptor_, pid.constData(), size_t(pid.size()));
}

BloqueoDatos::~BloqueoDatos() {
    soltar();
}

void BloqueoDatos::soltar() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

QString BloqueoDatos::mensajeOcupado(const QString& carpeta) {
    return QStringLiteral("Otro launcher está usando esta instalación (%1).")
        .arg(QDir::toNativeSeparators(carpeta));
}

void BloqueoDatos::cederAlReemplazar(MotorActualizacion& motor) {
    motor.autoactualizacion().cesiones.append({[this] { soltar(); },
                                               [this] {
                                                   tomar();
                                                   // Taken meanwhile by a launcher started in
                                                   // between.
                                                   if (ocupado_)
                                                       throw ErrorLauncher(
                                                           mensajeOcupado(carpeta_));
                                               }});
}
