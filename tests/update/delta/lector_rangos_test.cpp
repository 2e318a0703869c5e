/*
 * Feeds HTTP range answers to LectorRangos in pieces of several sizes and checks where the bytes
 * land and which ranges are reported as finished. The answers are cut from a made-up file of 1000
 * bytes, either as a single range or as a multipart body. The same helper drives the answers that
 * must be rejected, and its closing call to terminar() lets a truncated body be noticed.
 */
#include "base/error.h"
#include "update/delta/lector_rangos.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr qint64 largo = 1000;

/// The file the answers below cut ranges from.
QByteArray archivo() {
    // Neighbouring bytes differ, so data written a little out of place shows up when compared by
    // position.
    QByteArray datos;
    for (int i = 0; i < largo; ++i)
        datos.append(char('a' + i % 26));
    return datos;
}

// The end is exclusive here but inclusive in the header: 10 and 20 give "bytes 10-19/1000" and ten
// bytes of body.
QByteArray parte(const QByteArray& frontera, qint64 inicio, qint64 fin) {
    return "\r\n--" + frontera +
           "\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes " +
           QByteArray::number(inicio) + '-' + QByteArray::number(fin - 1) + "/1000\r\n\r\n" +
           archivo().mid(inicio, fin - inicio);
}

struct Leido {
    /// Bytes written, by position.
    std::map<qint64, char> bytes;
    // Kept in the order in which they were reported, which the comparison also checks.
    QList<RangoBytes> partes;
};

/// Feeds the body in pieces of `trozo` bytes.
Leido leer(const QByteArray& tipo, const QByteArray& rango, const QByteArray& cuerpo,
           qsizetype trozo) {
    Leido leido;
    LectorRangos lector(tipo, rango, largo);
    for (qsizetype i = 0; i < cuerpo.size(); i += trozo)
        lector.agregar(
            QByteArrayView(cuerpo).sliced(i, std::min(trozo, cuerpo.size() - i)),
            [&](qint64 posicion, QByteArrayView datos) {
                // Adds the offset inside this delivery, since one part can reach the callback in
                // several deliveries.
                for (qsizetype j = 0; j < datos.size(); ++j)
                    leido.bytes[posicion + j] = datos[j];
            },
            [&](RangoBytes rango) { leido.partes.append(rango); });
    lector.terminar();
    return leido;
}

TEST(LectorRangos, CadaParteVaASuSitioComoQuieraQueLleguenLosTrozos) {
    // The second part ends at 999, exclusive, so the file's last byte is left out and must not be
    // written.
    const QByteArray multiparte =
        parte("00000000001", 10, 20) + parte("00000000001", 500, 999) + "\r\n--00000000001--\r\n";
    const struct {
        const char* nombre;
        QByteArray tipo;
        QByteArray rango;
        QByteArray cuerpo;
        QList<RangoBytes> partes;
    } casos[] = {
        {"un rango",
         "application/octet-stream",
         "bytes 100-199/1000",
         archivo().mid(100, 100),
         {{100, 200}}},
        {"multiparte de nginx",
         "multipart/byteranges; boundary=00000000001",
         {},
         multiparte,
         {{10, 20}, {500, 999}}},
        {"frontera entre comillas y sin preámbulo",
         "multipart/byteranges; boundary=\"a b\"",
         {},
         parte("a b", 0, 1).mid(2) + parte("a b", 999, 1000) + "\r\n--a b--",
         {{0, 1}, {999, 1000}}},
    };
    for (const auto& caso : casos) {
        // One byte at a time splits boundaries and headers at every possible place, seven splits
        // them unevenly, and the full size delivers the body in one go.
        for (const qsizetype trozo : {qsizetype(1), qsizetype(7), caso.cuerpo.size()}) {
            SCOPED_TRACE(std::string(caso.nombre) + " en trozos de " + std::to_string(trozo));
            const Leido leido = leer(caso.tipo, caso.rango, caso.cuerpo, trozo);
            EXPECT_EQ(leido.partes, caso.partes);
            qint64 bytes = 0;
            for (const RangoBytes& rango : caso.partes)
                bytes += rango.largo();
            // The map holds one entry per position, so an equal count together with the byte
            // checks below shows up bytes missing or written outside the ranges.
            EXPECT_EQ(qint64(leido.bytes.size()), bytes);
            for (const auto& [posicion, byte] : leido.bytes)
                ASSERT_EQ(byte, archivo()[posicion]) << posicion;
        }
    }
}

// Content-Range ends are inclusive, so 990-1000 goes one past the last position, 999. The
// truncated case announces ten bytes and brings five.
TEST(LectorRangos, RechazaRespuestasQueNoSonDeEsteArchivo) {
    const struct {
        const char* nombre;
        QByteArray tipo;
        QByteArray rango;
        QByteArray cuerpo;
    } casos[] = {
        {"otro largo total", "application/octet-stream", "bytes 0-9/999", "0123456789"},
        {"rango más allá del final", "application/octet-stream", "bytes 990-1000/1000", "x"},
        {"sin Content-Range", "application/octet-stream", {}, "x"},
        {"cortada a media parte", "application/octet-stream", "bytes 0-9/1000", "01234"},
        {"multiparte sin frontera", "multipart/byteranges", {}, "x"},
        {"parte sin Content-Range",
         "multipart/byteranges; boundary=f",
         {},
         "--f\r\nContent-Type: text/plain\r\n\r\nxx"},
        {"cabeceras sin fin",
         "multipart/byteranges; boundary=f",
         {},
         "--f\r\n" + QByteArray(20000, 'h')},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_THROW(leer(caso.tipo, caso.rango, caso.cuerpo, 3), ErrorLauncher);
    }
}

} // namespace
