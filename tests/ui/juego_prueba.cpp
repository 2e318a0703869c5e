// A stand-in game client for the tests: writes the arguments it was started with, one per
// line, to the file named by VELMORA_JUEGO_SALIDA, and ends.
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    const char* salida = std::getenv("VELMORA_JUEGO_SALIDA");
    if (!salida)
        return 1;
    std::FILE* archivo = std::fopen(salida, "w");
    if (!archivo)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(archivo, "%s\n", argv[i]);
    std::fclose(archivo);
    return 0;
}
