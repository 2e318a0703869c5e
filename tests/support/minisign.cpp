/*
 * Wraps the minisign command-line tool: every call goes through ejecutarMinisign(), which turns a
 * failure into an exception. A key pair is generated into its own folder, and firmar() later signs
 * with the secret key kept there, so signatures can be made as long as the ParClaves object lives.
 */
#include "minisign.h"

#include <QProcess>

#include <stdexcept>

void ejecutarMinisign(const QStringList& argumentos) {
    QProcess proceso;
    // Merged so that readAll() puts both output and errors into the exception text.
    proceso.setProcessChannelMode(QProcess::MergedChannels);
    proceso.start(QStringLiteral("minisign"), argumentos);
    // Nothing to read: a password prompt sees the end of its input instead of waiting.
    proceso.closeWriteChannel();
    // A program that cannot be started also makes waitForFinished() return false, hence the
    // installation hint in the message.
    if (!proceso.waitForFinished(60'000) || proceso.exitStatus() != QProcess::NormalExit ||
        proceso.exitCode() != 0) {
        throw std::runtime_error("minisign " + argumentos.join(u' ').toStdString() +
                                 " failed (install it with scripts/instalar-dependencias.sh): " +
                                 proceso.errorString().toStdString() + " " +
                                 proceso.readAll().toStdString());
    }
}

ParClaves::ParClaves() {
    ejecutarMinisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                      carpeta_.ruta(QStringLiteral("clave.pub")), QStringLiteral("-s"),
                      carpeta_.ruta(QStringLiteral("clave.key"))});
    // The first line is a comment whose last word is the key id, the second the base64 key: an id
    // printed as 12AB becomes 00000000000012AB.
    const QList<QByteArray> lineas = carpeta_.leer(QStringLiteral("clave.pub")).split('\n');
    if (lineas.size() < 2)
        throw std::runtime_error("minisign wrote no public key");
    // This minisign drops the id's leading zeros there; the launcher prints all 16 digits.
    id_ = QString::fromLatin1(lineas[0].split(' ').last()).rightJustified(16, u'0');
    publica_ = QString::fromLatin1(lineas[1]);
}

QByteArray ParClaves::firmar(const QByteArray& contenido, Firmado forma, const QString& comentario,
                             const QString& nombre) const {
    // The file name matters: minisign puts it into its default trusted comment.
    const QString archivo = carpeta_.escribir(QStringLiteral("firmar/") + nombre, contenido);
    QStringList argumentos{QStringLiteral("-S"), QStringLiteral("-s"),
                           carpeta_.ruta(QStringLiteral("clave.key")), QStringLiteral("-m"),
                           archivo};
    if (forma == Firmado::legado)
        argumentos.append(QStringLiteral("-l"));
    if (!comentario.isEmpty())
        argumentos << QStringLiteral("-t") << comentario;
    ejecutarMinisign(argumentos);
    return carpeta_.leer(QStringLiteral("firmar/") + nombre + QStringLiteral(".minisig"));
}
