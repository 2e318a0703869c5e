#pragma once

// A loopback port where nothing listens, for "no network" cases: every connection to it is
// refused. The port stays bound (without listening) for the object's life, so no other server,
// in this process or a test running beside it, can take it meanwhile.

#include <QUrl>

class PuertoCerrado {
public:
    PuertoCerrado();
    ~PuertoCerrado();

    PuertoCerrado(const PuertoCerrado&) = delete;
    PuertoCerrado& operator=(const PuertoCerrado&) = delete;

    /// http://127.0.0.1:<port>/
    QUrl url() const;

private:
    int descriptor_ = -1;
    quint16 puerto_ = 0;
};
