#pragma once

#include <QByteArray>

/// While one lives, an application object made gets Qt's own event loop for its thread instead of
/// glib's. glib's loop writes its wake-up descriptor for every event posted to it, Qt's once per
/// turn, and an install posts a few events per file. The choice is Qt's documented variable, set
/// only for that moment, so that the game and any launcher started later inherit the environment
/// as the player left it; a value the player set is kept.
class BucleQt {
public:
    BucleQt();
    ~BucleQt();
    BucleQt(const BucleQt&) = delete;
    BucleQt& operator=(const BucleQt&) = delete;

private:
    bool puesto_ = false;
};
