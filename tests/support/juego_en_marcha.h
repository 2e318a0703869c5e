#pragma once

// A game client running from a data folder: a copy of the demo's game program placed at a
// location and started from there, as a player would have it open.
//
//     JuegoEnMarcha juego(soporte() + "/VELMORA.app/Contents/MacOS/VELMORA");
//     ASSERT_TRUE(juego.enMarcha()) << juego.problema().toStdString();

#include <QProcess>
#include <QString>

class JuegoEnMarcha {
public:
    /// Copies the demo's game to programa (making its folders, replacing a file there) and starts
    /// it there.
    explicit JuegoEnMarcha(const QString& programa);
    /// Ends the game if it still runs.
    ~JuegoEnMarcha();
    JuegoEnMarcha(const JuegoEnMarcha&) = delete;
    JuegoEnMarcha& operator=(const JuegoEnMarcha&) = delete;

    bool enMarcha() const { return proceso_.state() == QProcess::Running; }
    /// Why it does not run, for the failure message.
    QString problema() const { return problema_; }
    /// Ends the game and waits until the system has let go of the process.
    void cerrar();

private:
    QProcess proceso_;
    QString problema_;
};
