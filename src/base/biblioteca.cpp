/*
 * Opens a shared library with dlopen and finds symbols with dlsym, turning either failure into an
 * exception. It never calls dlclose, so resolved pointers outlive the object.
 */
#include "base/biblioteca.h"

#include "base/error.h"

#include <dlfcn.h>

Biblioteca::Biblioteca(const char* archivoLinux, const char* archivoMacos, QString nombre)
    : nombre_(std::move(nombre)) {
#ifdef __APPLE__
    static_cast<void>(archivoLinux);
    asa_ = dlopen(archivoMacos, RTLD_NOW | RTLD_LOCAL);
#else
    static_cast<void>(archivoMacos);
    asa_ = dlopen(archivoLinux, RTLD_NOW | RTLD_LOCAL);
#endif
    if (!asa_)
        fallar();
}

void* Biblioteca::buscar(const char* simbolo) const {
    void* direccion = dlsym(asa_, simbolo);
    if (!direccion)
        fallar();
    return direccion;
}

void Biblioteca::fallar() const {
    // dlerror clears its message once read, so it is called just once, straight after the failure.
    throw ErrorPlataforma(
        QStringLiteral("No se pudo cargar %1: %2").arg(nombre_, QString::fromLocal8Bit(dlerror())));
}
