#include "red/libcurl.h"

#include "base/biblioteca.h"
#include "base/error.h"
#include "base/libcrypto.h"

#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

std::atomic<bool> cargada = false;

FuncionesCurl cargar() {
    FuncionesCurl f{};
    try {
        // libcurl sets OpenSSL up at its start, with the exit handler the launcher's own set-up
        // leaves out: that one comes first.
        libcrypto();
        const Biblioteca biblioteca("libcurl.so.4", "libcurl.4.dylib", QStringLiteral("libcurl"));
        biblioteca.resolver(f.globalInit, "curl_global_init");
        biblioteca.resolver(f.easyStrerror, "curl_easy_strerror");
        biblioteca.resolver(f.easyInit, "curl_easy_init");
        biblioteca.resolver(f.easySetopt, "curl_easy_setopt");
        biblioteca.resolver(f.easyGetinfo, "curl_easy_getinfo");
        biblioteca.resolver(f.easyPause, "curl_easy_pause");
        biblioteca.resolver(f.easyCleanup, "curl_easy_cleanup");
        biblioteca.resolver(f.slistAppend, "curl_slist_append");
        biblioteca.resolver(f.slistFreeAll, "curl_slist_free_all");
        biblioteca.resolver(f.multiInit, "curl_multi_init");
        biblioteca.resolver(f.multiSetopt, "curl_multi_setopt");
        biblioteca.resolver(f.multiAddHandle, "curl_multi_add_handle");
        biblioteca.resolver(f.multiRemoveHandle, "curl_multi_remove_handle");
        biblioteca.resolver(f.multiSocketAction, "curl_multi_socket_action");
        biblioteca.resolver(f.multiInfoRead, "curl_multi_info_read");
        biblioteca.resolver(f.multiCleanup, "curl_multi_cleanup");
    } catch (const ErrorPlataforma& error) {
        // Its callers tell it as the cause of each transfer.
        throw ErrorLauncher(error.descripcion());
    }
    // Once per process, before the first handle; it sets up OpenSSL for libcurl.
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
