#include "app/con_ventana.h"
#include "app/sin_ventana.h"
#include "update/hash_archivo.h"

int main(int argc, char* argv[]) {
    iniciarOpenSsl();
    if (pideSinVentana(argc, argv))
        return ejecutarSinVentana(argc, argv);
    return ejecutarConVentana(argc, argv);
}
