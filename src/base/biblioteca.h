#pragma once

#include <QString>

/// A system library opened at run time instead of linked, its functions looked up by name. It
/// stays loaded to the end of the process, as a linked one would. Every failure throws
/// ErrorPlataforma: "No se pudo cargar <nombre>: <the loader's reason>".
class Biblioteca {
public:
    /// archivoLinux, archivoMacos: the file name of the library's stable ABI on each system.
    Biblioteca(const char* archivoLinux, const char* archivoMacos, QString nombre);

    template <typename Funcion> void resolver(Funcion& funcion, const char* simbolo) const {
        funcion = reinterpret_cast<Funcion>(buscar(simbolo));
    }

private:
    void* buscar(const char* simbolo) const;
    [[noreturn]] void fallar() const;

    QString nombre_;
    void* asa_;
};
