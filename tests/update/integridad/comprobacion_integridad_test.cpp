/*
 * Checks how file hashes are computed, remembered between runs and used to decide which files to
 * fetch, working on real files in a temporary folder. Test and tested object share one
 * EstadoLauncher: a test fills or clears its cache map, calls save, load, hash or check, then
 * reads the same map back. Modification times are set by hand after each write, because size and
 * millisecond decide whether a remembered hash still holds. Coroutine results come through
 * esperarTarea, so each test reads as plain sequential code.
 */
#include "base/hex.h"
#include "estado/estado.h"
#include "support/carpeta_temporal.h"
#include "support/esperar_tarea.h"
#include "support/resumen.h"
#include "update/integridad/comprobacion_integridad.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Written out as a constant so that the empty-file case does not rest on the sha256 test helper
// alone.
const QString hashVacio =
    QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

// Sets a file's modification time to the nanosecond, as a copy tool restoring it would.
void ponerTiempo(const QString& archivo, qint64 segundos, long nanos) {
    // Access and modification time get the same value. The nanoseconds always count forward, so a
    // time before 1970 is a negative second plus a positive part: {-2, 999'500'000} is -1.0005 s.
    const timespec tiempos[2] = {{time_t(segundos), nanos}, {time_t(segundos), nanos}};
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but keeps
    // running.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(archivo).constData(), tiempos, 0), 0);
}

// The members are built in the order they are declared and destroyed in reverse. The checker holds
// on to the state and a lambda that reads soporte, so both must come before it.
class Cache : public testing::Test {
protected:
    // Tests write straight into the data folder, so it has to exist first. The test of saving
    // without a folder removes it again.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(soporte.ruta(QString()))); }

    // The relative path is the key in the cache; the full path is the file that gets hashed.
    QString hashLocal(const QString& ruta) {
        return esperarTarea(integridad.hashLocal(ruta, soporte.ruta(ruta)));
    }
    // Puts raw bytes in the cache file without going through guardarCache, which is how malformed
    // content gets there.
    void escribirCache(const QByteArray& contenido) {
        soporte.base().escribir(QStringLiteral("VELMORA/launcher.cache"), contenido);
    }
    // The returned path is the full one, ready for ponerTiempo and recordarHash.
    QString escribir(const QString& ruta, const QByteArray& contenido) {
        return soporte.base().escribir(QStringLiteral("VELMORA/") + ruta, contenido);
    }

    SoporteTemporal soporte;
    EstadoLauncher estado{Config{}};
    ComprobacionIntegridad integridad{
        estado, [this](const Entrada& entrada) { return soporte.ruta(entrada.ruta); }};
};

TEST_F(Cache, ArchivoEnElSoporte) {
    EXPECT_EQ(integridad.archivoCache(), soporte.ruta(QStringLiteral("launcher.cache")));
}

TEST_F(Cache, GuardaUnRegistroPorItemSinSaltoFinalYLoVuelveACargar) {
    // Covers a usual item, the {-1, 0, empty} form recorded for a missing file, and a negative
    // time under a name with a blank and a non-ASCII letter.
    const QHash<QString, ItemCache> items = {
        {QStringLiteral("pack/root.pck"), {1048576, 1766361600123, sha256("x")}},
        {QStringLiteral("falta.bin"), {-1, 0, QString()}},
        {QStringLiteral("antiguo ñ.txt"), {5, -86400001, QStringLiteral("abc")}},
    };
    estado.cache = items;

    integridad.guardarCache();

    const QByteArray texto = soporte.base().leer(QStringLiteral("VELMORA/launcher.cache"));
    // QHash has no fixed order, so the lines are sorted before comparing. A final line break would
    // add an empty element here and fail the comparison.
    QList<QByteArray> lineas = texto.split('\n');
    std::sort(lineas.begin(), lineas.end());
    EXPECT_EQ(lineas, (QList<QByteArray>{
                          "antiguo \xc3\xb1.txt\t5\t-86400001\tabc",
                          "falta.bin\t-1\t0\t",
                          "pack/root.pck\t1048576\t1766361600123\t" + sha256("x").toUtf8(),
                      }));
    // Emptied first, so that what is compared next can only have come from disk.
    estado.cache.clear();
    integridad.cargarCache();
    EXPECT_EQ(estado.cache, items);
}

// The entries' items are written in the entries' order, which lets the next load find each entry
// without a map of the paths; a file in any other order loads the same.
TEST_F(Cache, LasEntradasVanEnSuOrdenYSusItemsCompartenSusTextos) {
    const auto entrada = [](const QString& ruta, const QString& hash) {
        Entrada nueva;
        nueva.ruta = ruta;
        nueva.hash = hash;
        return nueva;
    };
    // The fourth entry repeats the first, and the second starts with U+FEFF, so both duplicates
    // and that character pass through the ordered path.
    const QList<Entrada> entradas = {
        entrada(QStringLiteral("pack/b.pck"), sha256("b")),
        entrada(QStringLiteral("\uFEFFa.bin"), sha256("a")),
        entrada(QStringLiteral("datos/c.bin"), sha256("c")),
        entrada(QStringLiteral("pack/b.pck"), sha256("b")),
    };
    // Item 0 carries another hash than its entry, and viejo.bin belongs to no entry. Both must
    // survive the round trip.
    const QHash<QString, ItemCache> items = {
        {entradas[2].ruta, {3, 30, sha256("c")}},
        {QStringLiteral("viejo.bin"), {9, 90, sha256("viejo")}},
        {entradas[0].ruta, {2, 20, sha256("b de antes")}},
        {entradas[1].ruta, {1, 10, sha256("a")}},
    };
    estado.cache = items;
    integridad.guardarCache(entradas);
    const QByteArray escrito = soporte.base().leer(QStringLiteral("VELMORA/launcher.cache"));
    QList<QByteArray> lineas = escrito.split('\n');
    // Three different entry paths plus viejo.bin make four lines: the repeated entry is written
    // once and the item without an entry is kept.
    ASSERT_EQ(lineas.size(), 4);
    // The first three lines follow the entries, which leaves viejo.bin for the last one.
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_TRUE(lineas[i].startsWith(entradas[i].ruta.toUtf8() + '\t')) << lineas[i].data();
    std::reverse(lineas.begin(), lineas.end());

    // The second pass loads the reversed lines, where no line stands at its entry's position, and
    // expects the same map and the same sharing.
    for (const QByteArray& contenido : {escrito, lineas.join('\n')}) {
        SCOPED_TRACE(contenido.toStdString());
        escribirCache(contenido);
        integridad.cargarCache(entradas);
        EXPECT_EQ(estado.cache, items);
        for (qsizetype i = 0; i < 3; ++i) {
            const auto item = estado.cache.constFind(entradas[i].ruta);
            ASSERT_NE(item, estado.cache.cend());
            // Compares addresses, not text: the key must use the very buffer of the entry's path,
            // so a large manifest does not hold each path twice.
            EXPECT_EQ(item.key().constData(), entradas[i].ruta.constData()) << i;
            // Sharing the hash is possible only where both texts are equal. Item 0 has a different
            // hash and so needs its own buffer; items 1 and 2 must share theirs.
            EXPECT_EQ(item->hash.constData() == entradas[i].hash.constData(), i != 0) << i;
        }
    }
}

TEST_F(Cache, UnaCacheVaciaEsUnArchivoVacioYViceversa) {
    // Old content shows that saving an empty map truncates the file instead of leaving it alone.
    escribirCache("viejo\t1\t2\tabc");
    integridad.guardarCache();
    EXPECT_EQ(soporte.base().leer(QStringLiteral("VELMORA/launcher.cache")), QByteArray());

    // Loading replaces the map and does not merge into it, so this item must disappear.
    estado.cache.insert(QStringLiteral("resto"), {1, 2, QStringLiteral("h")});
    integridad.cargarCache();
    EXPECT_TRUE(estado.cache.isEmpty());
}

TEST_F(Cache, CargarDescartaSoloLasLineasMalas) {
    estado.cache.insert(QStringLiteral("de antes"), {1, 2, QStringLiteral("h")});
    // A line needs exactly four fields and two whole numbers that fit in qint64;
    // 9223372036854775808 is one too many. A leading sign, an empty key and an empty hash are
    // accepted.
    escribirCache("tres\t1\t2\n"
                  "cinco\t1\t2\th\textra\n"
                  "blanco tras el tamaño\t12 \t2\th\n"
                  "tiempo vacío\t12\t\th\n"
                  "no es número\t1e6\t2\th\n"
                  "desborda\t9223372036854775808\t2\th\n"
                  "con más\t+12\t-3\th\n"
                  "\t0\t0\t\n"
                  "repetido\t1\t1\tprimero\n"
                  "repetido\t2\t2\tsegundo\n"
                  "cortado\t12");

    integridad.cargarCache();

    // Of the eleven lines four are accepted, and the two for the same key leave one item, the
    // later. The item in memory before the load is gone.
    EXPECT_EQ(estado.cache, (QHash<QString, ItemCache>{
                                {QStringLiteral("con más"), {12, -3, QStringLiteral("h")}},
                                {QString(), {0, 0, QString()}},
                                {QStringLiteral("repetido"), {2, 2, QStringLiteral("segundo")}},
                            }));
}

TEST_F(Cache, UnArchivoQueNoEsUtf8OFaltaDaUnaCacheVacia) {
    // No cache file has been written yet, so this first load covers the missing file.
    estado.cache.insert(QStringLiteral("de antes"), {1, 2, QStringLiteral("h")});
    integridad.cargarCache();
    EXPECT_TRUE(estado.cache.isEmpty());

    // Unlike a malformed line, a bad byte discards the whole file, the good line included. Here
    // 0xF1 is followed by a tab, which cannot continue a UTF-8 sequence.
    escribirCache("bueno\t1\t2\th\nmalo\xf1\t1\t2\th");
    integridad.cargarCache();
    EXPECT_TRUE(estado.cache.isEmpty());

    // 0xC3 opens a two-byte sequence that the end of the file cuts short.
    escribirCache("bueno\t1\t2\th\ncortado\t1\t2\th\xc3");
    integridad.cargarCache();
    EXPECT_TRUE(estado.cache.isEmpty());
}

TEST_F(Cache, UnaClaveQueEmpiezaPorU_FEFFSobreviveGuardarYCargar) {
    // Alone in the file, the key's first character is the file's first: a reader that takes
    // it for a byte-order mark loses it.
    for (const QString& clave : {QStringLiteral("\uFEFFpack/a.pck"), QStringLiteral("\uFEFF"),
                                 QStringLiteral("\uFEFF\uFEFFb"), QStringLiteral("b\uFEFF")}) {
        SCOPED_TRACE(clave.toStdString());
        estado.cache = {{clave, {1, 2, QStringLiteral("h")}}};
        integridad.guardarCache();
        estado.cache.clear();
        integridad.cargarCache();
        EXPECT_EQ(estado.cache.keys(), QStringList{clave});
    }
}

TEST_F(Cache, GuardarSinCarpetaNoFallaYNoCreaNada) {
    // Takes away the folder made in SetUp; saving must neither throw nor create it again.
    QDir(soporte.ruta(QString())).removeRecursively();
    estado.cache.insert(QStringLiteral("a"), {1, 2, QStringLiteral("h")});
    integridad.guardarCache();
    EXPECT_FALSE(QFile::exists(integridad.archivoCache()));
}

TEST_F(Cache, HashLocalCalculaYRecuerdaTamanoYTiempo) {
    // Three full MiB plus 24 bytes, so the last piece does not fill a block.
    const QByteArray grande = QByteArray(3 << 20, 'g') + "cola que cruza el bloque";
    const struct {
        const char* caso;
        QByteArray contenido;
    } casos[] = {{"empty", {}}, {"one byte", "x"}, {"several 1 MiB blocks", grande}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        const QString ruta = QStringLiteral("datos/%1.bin").arg(caso.caso);
        // The time is set after writing, since writing changes it. 123'456'789 ns is cut to 123
        // ms, hence 1766361600123 below.
        ponerTiempo(escribir(ruta, caso.contenido), 1766361600, 123'456'789);

        EXPECT_EQ(hashLocal(ruta), sha256(caso.contenido));

        EXPECT_EQ(estado.cache.value(ruta),
                  (ItemCache{caso.contenido.size(), 1766361600123, sha256(caso.contenido)}));
    }
    EXPECT_EQ(estado.cache.value(QStringLiteral("datos/empty.bin")).hash, hashVacio);
}

TEST_F(Cache, ConfiaEnLaCacheMientrasTamanoYMilisegundoNoCambian) {
    const QString ruta = QStringLiteral("pack/root.pck");
    const QString archivo = escribir(ruta, "original");
    // 0.1 ms past the second counts as millisecond 0, as does the 0.9 ms used next. Both contents
    // are 8 bytes long, so size cannot tell them apart either.
    ponerTiempo(archivo, 1766361600, 100'000);
    const QString original = hashLocal(ruta);

    // Same size, same millisecond: the new content is not seen.
    escribir(ruta, "cambiado");
    ponerTiempo(archivo, 1766361600, 900'000);
    EXPECT_EQ(hashLocal(ruta), original);

    // One millisecond later: hashed again.
    ponerTiempo(archivo, 1766361600, 1'000'000);
    EXPECT_EQ(hashLocal(ruta), sha256("cambiado"));

    // Another size with the same time: hashed again.
    escribir(ruta, "más largo");
    ponerTiempo(archivo, 1766361600, 1'000'000);
    EXPECT_EQ(hashLocal(ruta), sha256("más largo"));
}

TEST_F(Cache, ElTiempoSeTruncaHaciaCero) {
    // The third case is -2 s + 999.5 ms = -1000.5 ms. Cutting towards zero gives -1000, where
    // rounding down would give -1001.
    const struct {
        qint64 segundos;
        long nanos;
        qint64 milisegundos;
    } casos[] = {
        {0, 0, 0},
        {1766361600, 999'999'999, 1766361600999},
        {-2, 999'500'000, -1000},
        {-1, 0, -1000},
    };
    const QString archivo = escribir(QStringLiteral("t"), "t");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.milisegundos);
        ponerTiempo(archivo, caso.segundos, caso.nanos);
        integridad.recordarHash(QStringLiteral("t"), archivo, QStringLiteral("h"));
        EXPECT_EQ(estado.cache.value(QStringLiteral("t")).tiempo, caso.milisegundos);
    }
}

TEST_F(Cache, UnArchivoQueFaltaOQueNoSeAbreDaTextoVacio) {
    // The missing file is remembered as {-1, 0, empty}, and asking again with that item in place
    // still gives empty text.
    EXPECT_EQ(hashLocal(QStringLiteral("falta.bin")), QString());
    EXPECT_EQ(estado.cache.value(QStringLiteral("falta.bin")), (ItemCache{-1, 0, QString()}));
    EXPECT_EQ(hashLocal(QStringLiteral("falta.bin")), QString());

    // A folder has size and time but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(soporte.ruta(QStringLiteral("carpeta"))));
    EXPECT_EQ(hashLocal(QStringLiteral("carpeta")), QString());
    EXPECT_GE(estado.cache.value(QStringLiteral("carpeta")).size, 0);
}

TEST_F(Cache, RecordarHashNoLeeElArchivo) {
    const QString archivo = escribir(QStringLiteral("bajado.bin"), "contenido");
    ponerTiempo(archivo, 1766361600, 5'000'000);

    // "dado" is no digest of the content, so finding it in the cache proves that the given text
    // was stored unread.
    integridad.recordarHash(QStringLiteral("bajado.bin"), archivo, QStringLiteral("dado"));
    integridad.recordarHash(QStringLiteral("nada.bin"), soporte.ruta(QStringLiteral("nada.bin")),
                            QStringLiteral("otro"));

    EXPECT_EQ(estado.cache.value(QStringLiteral("bajado.bin")),
              (ItemCache{9, 1766361600005, QStringLiteral("dado")}));
    EXPECT_EQ(estado.cache.value(QStringLiteral("nada.bin")),
              (ItemCache{-1, 0, QStringLiteral("otro")}));
    // Size and millisecond still match the recorded item, so hashLocal answers from it.
    EXPECT_EQ(hashLocal(QStringLiteral("bajado.bin")), QStringLiteral("dado"));
}

// The check lists what must be fetched: a file that is missing or differs, never one that only
// needs to exist; the cache answers for a file whose size and time it knows.
TEST_F(Cache, LaComprobacionListaLoQueFaltaOQueDifiere) {
    const auto entrada = [](const char* ruta, const QByteArray& contenido, bool soloSiFalta) {
        Entrada nueva;
        nueva.ruta = QString::fromUtf8(ruta);
        nueva.remota = nueva.ruta;
        nueva.hash = sha256(contenido);
        nueva.size = contenido.size();
        nueva.soloSiFalta = soloSiFalta;
        return nueva;
    };
    // One case per rule: equal, different, missing, present but needed only if missing, missing of
    // that kind, and a file whose remembered hash contradicts its content.
    const QList<Entrada> entradas = {
        entrada("igual.bin", "igual", false),       entrada("distinto.bin", "nuevo", false),
        entrada("falta.bin", "falta", false),       entrada("ajustes.cfg", "del servidor", true),
        entrada("falta.cfg", "del servidor", true), entrada("en_cache.bin", "viejo", false),
    };
    escribir(QStringLiteral("igual.bin"), "igual");
    escribir(QStringLiteral("distinto.bin"), "viejo");
    escribir(QStringLiteral("ajustes.cfg"), "del jugador");
    const QString enCache = escribir(QStringLiteral("en_cache.bin"), "viejo");
    // The cache vouches for the file while its size and time stay, without reading it again.
    integridad.recordarHash(QStringLiteral("en_cache.bin"), enCache, sha256("otro"));

    QStringList lineas;
    // Collects the detail text at each signal, which gives one progress line per entry.
    QObject::connect(&estado, &EstadoLauncher::cambiado, [&] { lineas.append(estado.detalle); });
    const QList<Entrada> pendientes = esperarTarea(integridad.comprobar(entradas));

    QStringList rutas;
    for (const Entrada& pendiente : pendientes)
        rutas.append(pendiente.ruta);
    // The order is that of the entries. en_cache.bin is listed although its bytes match, because
    // the remembered hash of "otro" is believed.
    EXPECT_EQ(rutas, (QStringList{"distinto.bin", "falta.bin", "falta.cfg", "en_cache.bin"}));
    EXPECT_EQ(estado.estado, QStringLiteral("Comprobando archivos…"));
    EXPECT_EQ(lineas.size(), entradas.size());
    EXPECT_EQ(lineas.last(), QStringLiteral("6/6  en_cache.bin"));
    EXPECT_EQ(estado.porcentaje, 100);
    // The hash remembered is the one of the bytes on disk, not the one the manifest wants.
    EXPECT_EQ(estado.cache.value(QStringLiteral("distinto.bin")).hash, sha256("viejo"));
}

} // namespace
