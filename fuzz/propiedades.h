#pragma once

// What every fuzz target shares: the entry point libFuzzer calls, and the check that stops the
// run at the first broken property, naming it (and, when replaying a corpus, the input file).

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano);

namespace fuzz {

/// The corpus file being replayed; empty under libFuzzer, which reports the input itself.
inline const char* entradaActual = "";

inline void exigir(bool cumple, const char* propiedad) {
    if (cumple)
        return;
    std::fprintf(stderr, "property broken: %s%s%s\n", propiedad, *entradaActual ? " — input " : "",
                 entradaActual);
    std::abort();
}

inline QByteArray bytes(const uint8_t* datos, size_t tamano) {
    return QByteArray(reinterpret_cast<const char*>(datos), qsizetype(tamano));
}

inline bool tieneControl(QStringView texto) {
    for (QChar c : texto)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace fuzz
