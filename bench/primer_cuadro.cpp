// Preloaded into a program under test: at the first frame the program sends to the X server
// (the backing store's shared-memory image), writes the CLOCK_MONOTONIC time in nanoseconds to
// the file named by PRIMER_CUADRO and ends the process. The same hook serves the launcher and the
// bare Qt window, so both are timed at the same point.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

struct cookie_t {
    unsigned int sequence;
};

using put_image_t = cookie_t (*)(void*, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                 uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t,
                                 uint32_t, uint32_t);
using flush_t = int (*)(void*);

using image_put_t = cookie_t (*)(void*, uint32_t, uint32_t, void*, int16_t, int16_t, uint8_t);

namespace {

// Qt's platform plugin loads the xcb libraries privately, out of RTLD_NEXT's reach: they are
// looked up by name once they are there.
void* funcion(const char* biblioteca, const char* nombre) {
    void* asa = dlopen(biblioteca, RTLD_LAZY | RTLD_NOLOAD);
    void* simbolo = asa ? dlsym(asa, nombre) : nullptr;
    if (!simbolo)
        _exit(4);
    return simbolo;
}

[[noreturn]] void anotarYSalir(void* conexion) {
    reinterpret_cast<flush_t>(funcion("libxcb.so.1", "xcb_flush"))(conexion);
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    if (const char* ruta = std::getenv("PRIMER_CUADRO")) {
        char texto[32];
        const int largo =
            std::snprintf(texto, sizeof texto, "%lld\n",
                          static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
        const int fd = open(ruta, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, texto, std::size_t(largo)) != largo)
            _exit(3);
        close(fd);
    }
    _exit(0);
}

} // namespace

// Where the X server shares memory with the program.
extern "C" cookie_t xcb_shm_put_image(void* c, uint32_t drawable, uint32_t gc, uint16_t total_width,
                                      uint16_t total_height, uint16_t src_x, uint16_t src_y,
                                      uint16_t src_width, uint16_t src_height, int16_t dst_x,
                                      int16_t dst_y, uint8_t depth, uint8_t format,
                                      uint8_t send_event, uint32_t shmseg, uint32_t offset) {
    reinterpret_cast<put_image_t>(funcion("libxcb-shm.so.0", "xcb_shm_put_image"))(
        c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x,
        dst_y, depth, format, send_event, shmseg, offset);
    anotarYSalir(c);
}

// Where it does not (Qt then sends the image through the socket).
extern "C" cookie_t xcb_image_put(void* c, uint32_t drawable, uint32_t gc, void* imagen, int16_t x,
                                  int16_t y, uint8_t relleno) {
    reinterpret_cast<image_put_t>(funcion("libxcb-image.so.0", "xcb_image_put"))(
        c, drawable, gc, imagen, x, y, relleno);
    anotarYSalir(c);
}
