/*
 * Checks how long a shared cache may keep an answer, judged from its headers alone, and whether an
 * answer came through a cache. Each case builds a CabeceraHttp with con() and passes it to
 * vidaEnCache or pasoPorCache, without any network.
 */
#include "publicacion/vida_cache.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Fields are appended one by one, so a repeated name stays as two fields in the given order, which
// the case with two cache-control fields needs.
CabeceraHttp con(std::initializer_list<std::pair<QByteArray, QByteArray>> campos) {
    CabeceraHttp cabecera;
    cabecera.estado = 200;
    for (const auto& campo : campos)
        cabecera.campos.append(campo);
    return cabecera;
}

TEST(VidaEnCache, LaDicenCacheControlYDespuesExpires) {
    // A fixed Date makes the Expires case independent of the clock: 01:00:00 less 00:00:00 is 3600
    // seconds.
    const QByteArray fecha = "Sat, 26 Dec 2026 00:00:00 GMT";
    const struct {
        const char* caso;
        CabeceraHttp cabecera;
        std::optional<qint64> vida;
    } casos[] = {
        {"nothing said: each cache picks", con({}), std::nullopt},
        {"max-age", con({{"cache-control", "public, max-age=31536000, immutable"}}), 31536000},
        {"s-maxage wins for shared caches", con({{"cache-control", "max-age=600, s-maxage=30"}}),
         30},
        {"no-cache", con({{"cache-control", "no-cache"}}), 0},
        {"no-store beside max-age", con({{"cache-control", "max-age=3600, no-store"}}), 0},
        {"private is not for shared caches", con({{"cache-control", "private, max-age=600"}}), 0},
        {"upper case, quoted", con({{"cache-control", "Max-Age=\"120\""}}), 120},
        {"a delta that does not read is stale", con({{"cache-control", "max-age=mucho"}}), 0},
        {"two fields count as one list",
         con({{"cache-control", "public"}, {"cache-control", "max-age=90"}}), 90},
        {"Expires against Date",
         con({{"date", fecha}, {"expires", "Sat, 26 Dec 2026 01:00:00 GMT"}}), 3600},
        {"an Expires that does not read is stale", con({{"date", fecha}, {"expires", "0"}}), 0},
        {"Cache-Control before Expires",
         con({{"cache-control", "max-age=5"},
              {"date", fecha},
              {"expires", "Sat, 26 Dec 2026 01:00:00 GMT"}}),
         5},
    };
    for (const auto& [caso, cabecera, vida] : casos) {
        SCOPED_TRACE(caso);
        // No value and 0 differ: the first means the headers set no lifetime, the second that the
        // answer is stale at once.
        EXPECT_EQ(vidaEnCache(cabecera), vida);
    }
}

TEST(VidaEnCache, UnaCacheSeNombraPorSuEdadOSuPaso) {
    EXPECT_FALSE(pasoPorCache(con({{"cache-control", "no-cache"}, {"server", "nginx"}})));
    // The presence of Age is what counts, so even a value of 0 marks a cache.
    EXPECT_TRUE(pasoPorCache(con({{"age", "0"}})));
    EXPECT_TRUE(pasoPorCache(con({{"via", "1.1 varnish (Varnish/7.1)"}})));
    EXPECT_TRUE(pasoPorCache(con({{"x-cache", "HIT"}})));
}

} // namespace
