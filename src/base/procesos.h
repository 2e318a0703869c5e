#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// The system's calls on processes and on the channels between them, behind one header:
// procesos_<system>.cpp implements it. Channels and processes are the system's numbers;
// failures answer the errno, which descripcionErrno() puts in words.

/// The executable file of every process this user may inspect, with symbolic links resolved.
/// A process whose executable was replaced or removed since it started is listed at the path
/// it was started from. Processes of other users, and those that end while the list is read,
/// are left out.
QStringList ejecutablesEnMarcha();

/// A connected pair of stream channels, neither inherited by a started program unless it is
/// passed to lanzarConCanal; 0, or the errno.
int abrirParCanales(int& propio, int& ajeno);
/// Closes a channel end.
void cerrarCanal(int canal);
/// Sends all of bytes in one call; false when not all went, also when the other end is gone
/// (which raises no signal in this process).
bool enviarPorCanal(int canal, QByteArrayView bytes);
/// What the channel holds, at most maximo bytes, without waiting: empty when the other end
/// closed or the channel failed; nothing when no bytes are there yet.
std::optional<QByteArray> recibirDeCanal(int canal, qint64 maximo);
/// Whether numero is an open channel this process inherited; if so, it is kept from the
/// programs this one starts.
bool adoptarCanalHeredado(int numero);

/// How a process ended.
struct FinProceso {
    /// Its exit status when it exited; nothing when a signal ended it.
    std::optional<int> salida;
    /// The signal that ended it.
    int senal = 0;
    /// The signal was the one detenerGrupo sends.
    bool detenido = false;

    /// The exit status, or 128 + n when signal n ended it.
    int estado() const { return salida ? *salida : 128 + senal; }
};

/// Starts programa with argumentos in a process group of its own, with this process's
/// environment in which variable is the number of canal, which the new process alone inherits.
/// What this process printed is flushed first. 0 and pid, or the errno of the start (ENOEXEC,
/// EACCES, ENOENT: the program cannot run here; EAGAIN, ENOMEM: this machine cannot start it).
int lanzarConCanal(const QString& programa, const QStringList& argumentos, const char* variable,
                   int canal, qint64& pid);
/// Kills every process of the group, at once and without a chance to clean up.
void detenerGrupo(qint64 grupo);

enum class Senales { propias, reenviadas };
/// Waits until the process ends and collects it; nothing when it cannot be waited for. With
/// Senales::reenviadas, interrupt and termination signals that reach this process meanwhile
/// are passed on to the process's group.
std::optional<FinProceso> esperarProceso(qint64 pid, Senales senales);
