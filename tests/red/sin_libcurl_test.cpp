// Linked with a libcurl.so.4 without libcurl's functions, which the client then finds: every
// transfer ends with the cause, the one that waited for the worker's load and each later one.

#include "base/error.h"
#include "red/http.h"
#include "support/esperas.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(SinLibcurl, CadaTransferenciaTerminaConLaCausa) {
    ServicioHttp http;
    for (int vez = 1; vez <= 3; ++vez) {
        SCOPED_TRACE(vez);
        Respuesta respuesta = http.abrir(
            http.peticion(QUrl(QStringLiteral("http://127.0.0.1:9/")), 60s, Agente::ninguno));
        ASSERT_TRUE(esperarHasta([&] { return respuesta->isFinished(); }, 20s));
        EXPECT_NE(respuesta->error(), QNetworkReply::NoError);
        const QString causa = descripcion(ServicioHttp::errorDe(*respuesta));
        EXPECT_TRUE(causa.startsWith(QStringLiteral("No se pudo cargar libcurl: ")))
            << causa.toStdString();
        EXPECT_TRUE(causa.contains(QStringLiteral("curl_global_init"))) << causa.toStdString();
    }
}
