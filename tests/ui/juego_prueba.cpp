// A stand-in game client for the tests: writes the arguments it was started with, one per
// line, to the file named by VELMORA_JUEGO_SALIDA, and its working directory beside it, and ends.
// The file appears whole (written beside it, then renamed), so a test that sees it never reads it
// half-written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The working directory it was started in, to the file beside the arguments ("….carpeta").
bool escribirCarpeta(const std::string& salida) {
    char carpeta[4096];
    if (!getcwd(carpeta, sizeof carpeta))
        return false;
    std::FILE* archivo = std::fopen((salida + ".carpeta").c_str(), "w");
    if (!archivo)
        return false;
    std::fputs(carpeta, archivo);
    return std::fclose(archivo) == 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const char* salida = std::getenv("VELMORA_JUEGO_SALIDA");
    if (!salida || !escribirCarpeta(salida))
        return 1;
    const std::string temporal = std::string(salida) + ".tmp";
    std::FILE* archivo = std::fopen(temporal.c_str(), "w");
    if (!archivo)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(archivo, "%s\n", argv[i]);
    if (std::fclose(archivo) != 0)
        return 1;
    return std::rename(temporal.c_str(), salida) == 0 ? 0 : 1;
}
