#pragma once

#include <QFuture>

#include <curl/curl.h>

/// The functions of the system's libcurl (libcurl.so.4) that the launcher calls. The
/// executable does not link it: with its own dependencies it took the window's start about
/// 6 ms before main, and the first frame needs no HTTP. Loaded on a worker at the first
/// request (ClienteCurl), as the one executable that replaces itself. Its headers still give
/// the types and constants.
struct FuncionesCurl {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_pause) easyPause;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
    decltype(&curl_multi_init) multiInit;
    decltype(&curl_multi_setopt) multiSetopt;
    decltype(&curl_multi_add_handle) multiAddHandle;
    decltype(&curl_multi_remove_handle) multiRemoveHandle;
    decltype(&curl_multi_socket_action) multiSocketAction;
    decltype(&curl_multi_info_read) multiInfoRead;
    decltype(&curl_multi_cleanup) multiCleanup;
};

/// Loads and initialises libcurl on its first call; a thread that calls meanwhile waits for
/// that load. Throws ErrorLauncher when it cannot be loaded or initialised (a later call
/// tries again).
const FuncionesCurl& libcurl();

/// Whether libcurl() has loaded it: then it returns without waiting.
bool libcurlCargada();

/// The load run once on a worker, started by the first call. It ends without an error even
/// when the load failed: libcurl() then tells the failure again.
QFuture<void> cargaLibcurl();
