#pragma once

#include "base/plataforma.h"

#include <QString>

class MotorActualizacion;

/// This launcher's hold on its data folder: an exclusive lock on launcher.lock in it, for as
/// long as the object lives. Two launchers on one folder would share part files and could each
/// place the other's half-written file. The lock belongs to the open file, so the system lets it
/// go however the process ends: a lock file left by a process that is gone is simply taken.
class BloqueoDatos {
public:
    /// When the lock file gets the holder's process id: a window writes it after its first
    /// frame, because emptying the file can wait for the file system's journal (1 to 20 ms and
    /// more on a busy disk).
    enum class Anotacion { alTomar, aparte };

    /// Tries to take the folder, creating it when missing. A folder where no lock file can be
    /// made is not held at all: the update run then reports what is wrong with it.
    explicit BloqueoDatos(const QString& carpeta, Anotacion anotacion = Anotacion::alTomar);
    ~BloqueoDatos();
    BloqueoDatos(const BloqueoDatos&) = delete;
    BloqueoDatos& operator=(const BloqueoDatos&) = delete;

    /// Another running launcher holds the folder.
    bool ocupado() const { return ocupado_; }
    /// Lets the folder go before the object's end.
    void soltar();
    /// Writes this process's id into the lock file, for whoever looks at the folder; nothing
    /// when the folder is not held.
    void anotarDueno();

    /// What the player reads when another launcher holds the folder.
    static QString mensajeOcupado(const QString& carpeta);
    /// The new instance that a self-replacement starts takes the folder over: the motor lets
    /// the lock go just before it starts it, and takes it back when it refuses the new one.
    void cederAlReemplazar(MotorActualizacion& motor);

    static constexpr int salidaOcupado = 4;

private:
    void tomar();

    QString carpeta_;
    ArchivoAbierto archivo_;
    bool ocupado_ = false;
};
