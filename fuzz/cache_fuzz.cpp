// The integrity cache's reader over any bytes; what it reads, written back, reads the same.

#include "propiedades.h"
#include "update/integridad/archivo_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
    const QHash<QString, ItemCache> cache = leerTextoCache(fuzz::bytes(datos, tamano));
    const QByteArray escrito = textoCache(cache);
    fuzz::exigir(cache.isEmpty() == escrito.isEmpty(), "only an empty cache is an empty file");
    fuzz::exigir(leerTextoCache(escrito) == cache, "the cache reads back the same");
    return 0;
}
