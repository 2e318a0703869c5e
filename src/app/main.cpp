#include "app/con_ventana.h"

int main(int argc, char* argv[]) {
    return ejecutarConVentana(argc, argv);
}
