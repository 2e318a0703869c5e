#include "app/con_ventana.h"
#include "app/sin_ventana.h"

int main(int argc, char* argv[]) {
    if (pideSinVentana(argc, argv))
        return ejecutarSinVentana(argc, argv);
    return ejecutarConVentana(argc, argv);
}
