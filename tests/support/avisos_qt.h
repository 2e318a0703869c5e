/*
 * Swaps Qt's process-wide message handler for one that stores, and puts the earlier one back at
 * the end, so the lifetimes of two such objects must nest.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

/// Collects every message Qt logs (warnings included) while it lives, instead of printing them.
class AvisosQt {
public:
    AvisosQt() { anterior_ = qInstallMessageHandler(&AvisosQt::recoger); }
    ~AvisosQt() {
        qInstallMessageHandler(anterior_);
        recogidos().clear();
    }
    AvisosQt(const AvisosQt&) = delete;
    AvisosQt& operator=(const AvisosQt&) = delete;

    const QStringList& mensajes() const { return recogidos(); }

private:
    // Static, since a Qt message handler is a plain function that has no object to reach.
    static QStringList& recogidos() {
        static QStringList lista;
        return lista;
    }
    static void recoger(QtMsgType, const QMessageLogContext&, const QString& mensaje) {
        recogidos().append(mensaje);
    }

    QtMessageHandler anterior_;
};
