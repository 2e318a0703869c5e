#include "red/libcurl.h"

#include "base/error.h"
#include "base/libcrypto.h"

#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <dlfcn.h>
#include <memory>

namespace {

std::atomic<bool> cargada = false;

template <typename Funcion> void resolver(void* biblioteca, Funcion& funcion, const char* nombre) {
    void* simbolo = dlsym(biblioteca, nombre);
    if (!simbolo)
        throw ErrorLauncher(
            QStringLiteral("No se pudo cargar libcurl: %1").arg(QString::fromLocal8Bit(dlerror())));
    funcion = reinterpret_cast<Funcion>(simbolo);
}

FuncionesCurl cargar() {
    // libcurl sets OpenSSL up at its start, with the exit handler the launcher's own set-up
    // leaves out: that one comes first.
    try {
        libcrypto();
    } catch (const ErrorPlataforma& error) {
        throw ErrorLauncher(error.descripcion());
    }
    // The name of libcurl's stable ABI, the one the headers describe.
#ifdef __APPLE__
    void* const biblioteca = dlopen("libcurl.4.dylib", RTLD_NOW | RTLD_LOCAL);
#else
    void* const biblioteca = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
#endif
    if (!biblioteca)
        throw ErrorLauncher(
            QStringLiteral("No se pudo cargar libcurl: %1").arg(QString::fromLocal8Bit(dlerror())));
    FuncionesCurl f{};
    resolver(biblioteca, f.globalInit, "curl_global_init");
    resolver(biblioteca, f.easyStrerror, "curl_easy_strerror");
    resolver(biblioteca, f.easyInit, "curl_easy_init");
    resolver(biblioteca, f.easySetopt, "curl_easy_setopt");
    resolver(biblioteca, f.easyGetinfo, "curl_easy_getinfo");
    resolver(biblioteca, f.easyPause, "curl_easy_pause");
    resolver(biblioteca, f.easyCleanup, "curl_easy_cleanup");
    resolver(biblioteca, f.slistAppend, "curl_slist_append");
    resolver(biblioteca, f.slistFreeAll, "curl_slist_free_all");
    resolver(biblioteca, f.multiInit, "curl_multi_init");
    resolver(biblioteca, f.multiSetopt, "curl_multi_setopt");
    resolver(biblioteca, f.multiAddHandle, "curl_multi_add_handle");
    resolver(biblioteca, f.multiRemoveHandle, "curl_multi_remove_handle");
    resolver(biblioteca, f.multiSocketAction, "curl_multi_socket_action");
    resolver(biblioteca, f.multiInfoRead, "curl_multi_info_read");
    resolver(biblioteca, f.multiCleanup, "curl_multi_cleanup");
    // Once per process, before the first handle; it sets up OpenSSL for libcurl. The library
    // stays loaded to the end of the process, as a linked one would.
    if (const CURLcode iniciado = f.globalInit(CURL_GLOBAL_DEFAULT); iniciado != CURLE_OK)
        throw ErrorLauncher(QStringLiteral("No se pudo iniciar libcurl: %1")
                                .arg(QString::fromUtf8(f.easyStrerror(iniciado))));
    // Another thread that sees it still waits in libcurl() for the table's initialisation.
    cargada.store(true, std::memory_order_release);
    return f;
}

} // namespace

const FuncionesCurl& libcurl() {
    static const FuncionesCurl funciones = cargar();
    return funciones;
}

bool libcurlCargada() {
    return cargada.load(std::memory_order_acquire);
}

QFuture<void> cargaLibcurl() {
    static const QFuture<void> carga = [] {
        auto promesa = std::make_shared<QPromise<void>>();
        promesa->start();
        QThreadPool::globalInstance()->start([promesa] {
            try {
                libcurl();
            } catch (const ErrorLauncher&) {
                // Its caller's next libcurl() loads it again and reports the failure.
            }
            promesa->finish();
        });
        return promesa->future();
    }();
    return carga;
}
