#include "update/error.h"
#include "update/manifiesto.h"

#include <gtest/gtest.h>

namespace {

const QString hashA = QString(64, 'a');

QString linea(const QStringList& campos) {
    return campos.join('\t') + '\n';
}

Entrada entrada(qint64 size, bool soloSiFalta, QString ruta, QString remota = {}) {
    return Entrada{hashA, size, soloSiFalta, ruta, remota.isEmpty() ? ruta : remota};
}

TEST(LeerManifiesto, CrlfSeLeeIgualQueLf) {
    const QString lf = "#version\t1.2\n" + linea({hashA, "10", "", "a.pck"}) +
                       linea({hashA, "20", "s", "b/c.pck", "remoto/c.pck"});
    QString crlf = lf;
    crlf.replace("\n", "\r\n");
    const Manifiesto deLf = leerManifiesto(lf);
    const Manifiesto deCrlf = leerManifiesto(crlf);
    EXPECT_EQ(deCrlf.version, "1.2");
    EXPECT_EQ(deCrlf.entradas, deLf.entradas);
    EXPECT_EQ(deLf.entradas, (QList<Entrada>{entrada(10, false, "a.pck"),
                                             entrada(20, true, "b/c.pck", "remoto/c.pck")}));
}

TEST(LeerManifiesto, LineaDeVersion) {
    const QString cuerpo = linea({hashA, "1", "", "a"});
    const struct {
        const char* nombre;
        QString cabecera;
        QString version;
    } casos[] = {
        {"sinVersion", "", "sin-version"},
        {"blancosRecortados", "#version\t  2.0 \u00a0\n", "2.0"},
        {"valorVacio", "#version\t\n", ""},
        {"camposDeMasIgnorados", "#version\t3\tx\n", "3"},
        {"sinTabulador", "#version 4\n", "sin-version"},
        {"mayusculasEsComentario", "#VERSION\t5\n", "sin-version"},
        {"laUltimaGana", "#version\t1\n#version\t2\n", "2"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(leerManifiesto(caso.cabecera + cuerpo).version, caso.version);
    }
    EXPECT_EQ(leerManifiesto(cuerpo + "#version\t9").version, "9");
}

TEST(LeerManifiesto, CamposDeTamanoYMarca) {
    const struct {
        const char* size;
        const char* marca;
        qint64 esperadoSize;
        bool soloSiFalta;
    } casos[] = {
        {"12", "s", 12, true},
        {"+12", "S", 12, false},
        {"-5", "si", -5, false},
        {"12 ", "", 0, false},
        {"1e6", " s", 0, false},
        {"", "s ", 0, false},
        {"99999999999999999999", "s", 0, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.size) + "|" + caso.marca);
        const auto entradas = leerManifiesto(linea({hashA, caso.size, caso.marca, "x"})).entradas;
        ASSERT_EQ(entradas.size(), 1);
        EXPECT_EQ(entradas[0].size, caso.esperadoSize);
        EXPECT_EQ(entradas[0].soloSiFalta, caso.soloSiFalta);
    }
}

TEST(LeerManifiesto, LineasQueNoSonEntradasSeSaltan) {
    const QString texto = "\n# comentario\t1\t2\t3\n" + linea({hashA, "1", ""}) + "\r\n" +
                          linea({hashA, "1", "", "a", "", "extra"}) + linea({hashA, "1", "", "a"});
    const Manifiesto manifiesto = leerManifiesto(texto);
    // Duplicates are kept, an empty fifth field falls back to the local path.
    EXPECT_EQ(manifiesto.entradas,
              (QList<Entrada>{entrada(1, false, "a"), entrada(1, false, "a")}));
}

TEST(LeerManifiesto, HashSeGuardaTalCual) {
    const QString mayusculas = hashA.toUpper() + ' ';
    EXPECT_EQ(leerManifiesto(linea({mayusculas, "1", "", "a"})).entradas[0].hash, mayusculas);
}

QString mensajeDe(const QString& texto) {
    try {
        leerManifiesto(texto);
    } catch (const ErrorLauncher& error) {
        return error.mensaje();
    }
    return "(sin error)";
}

TEST(LeerManifiesto, RutasQueSalenDeLaCarpetaInvalidanTodo) {
    const QString buena = linea({hashA, "1", "", "bien.pck"});
    const struct {
        QString linea;
        QString campo;
    } casos[] = {
        {linea({hashA, "1", "", "/etc/passwd"}), "/etc/passwd"},
        {linea({hashA, "1", "", "../fuera"}), "../fuera"},
        {linea({hashA, "1", "", "a/../../b"}), "a/../../b"},
        {linea({hashA, "1", "", "a..b"}), "a..b"},
        {linea({hashA, "1", "", "ok", "x/../y"}), "x/../y"},
        {linea({hashA, "1", "", "ok", "/abs"}), "/abs"},
        // A local path that names no file below the data folder.
        {linea({hashA, "1", "", ""}), ""},
        {linea({hashA, "1", "", "."}), "."},
        {linea({hashA, "1", "", "./"}), "./"},
        {linea({hashA, "1", "", "./."}), "./."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.linea.toStdString());
        EXPECT_EQ(mensajeDe(buena + caso.linea + buena), "Manifiesto no válido: " + caso.campo);
    }
}

TEST(LeerManifiesto, FormasDeRuta) {
    const QString nul(QChar(0));
    const struct {
        const char* nombre;
        QStringList campos;
        // Empty when the manifest is valid; then the entry's remote path.
        QString invalido;
        QString remota;
    } casos[] = {
        {"carpetaConBarraFinal", {"datos/"}, "datos/", {}},
        {"carpetaConPasoPunto", {"a/b/."}, "a/b/.", {}},
        {"soloBarraFinalTrasPunto", {"a/./"}, "a/./", {}},
        {"puntoEnMedioNombraArchivo", {"a/./b"}, {}, "a/./b"},
        {"nombreQueEmpiezaConPunto", {"a/.oculto"}, {}, "a/.oculto"},
        {"tilde", {"datos/ñ.pck"}, {}, "datos/ñ.pck"},
        {"control01",
         {"a\x01"
          "b"},
         "a\x01"
         "b",
         {}},
        {"control1F", {"a\x1f"}, "a\x1f", {}},
        {"suprimir7F", {"\x7f"}, "\x7f", {}},
        {"retornoDentroDeLaRuta", {"a\rb", "r"}, "a\rb", {}},
        {"quintoConNul", {"a", "r" + nul + "x"}, "r" + nul + "x", {}},
        {"quintoConControl", {"a", "r\x1b[2J"}, "r\x1b[2J", {}},
        // The remote path is only a source of URL pieces: empty pieces vanish there.
        {"quintoConBarraFinal", {"a", "r/"}, {}, "r/"},
        {"quintoConBarrasDobles", {"a", "r//s"}, {}, "r//s"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const QString texto = linea(QStringList{hashA, "1", ""} + caso.campos);
        if (caso.invalido.isEmpty())
            EXPECT_EQ(leerManifiesto(texto).entradas.at(0).remota, caso.remota);
        else
            EXPECT_EQ(mensajeDe(texto), "Manifiesto no válido: " + caso.invalido);
    }
}

TEST(LeerManifiesto, UnNulEnLaRutaAbriaOtroArchivo) {
    // "a\0b" was opened as "a", overwriting that file, and the message ended at the NUL.
    const QString ruta = QString("a") + QChar(0) + "b";
    QString mensaje;
    try {
        leerManifiesto(linea({hashA, "1", "", "a"}) + linea({hashA, "1", "", ruta}));
    } catch (const std::exception& error) {
        // The text the update run shows, as it takes it from any failure.
        mensaje = descripcion(error);
    }
    EXPECT_EQ(mensaje, "Manifiesto no válido: " + ruta);
    EXPECT_EQ(mensaje.size(), QString("Manifiesto no válido: a_b").size());
}

TEST(LeerManifiesto, DemasiadasEntradasSonUnManifiestoDemasiadoGrande) {
    const QString minima = linea({"", "", "", "a"});
    QString texto;
    texto.reserve(minima.size() * (maximoEntradasManifiesto + 1));
    for (qsizetype i = 0; i < maximoEntradasManifiesto; ++i)
        texto += minima;
    EXPECT_EQ(leerManifiesto(texto).entradas.size(), maximoEntradasManifiesto);
    EXPECT_EQ(mensajeDe(texto + minima), "El manifiesto del servidor es demasiado grande.");
}

TEST(LeerManifiesto, SinEntradasEsUnManifiestoVacio) {
    for (const QString& texto :
         {QString(), QString("\n\n"), QString("#version\t1\n# nada\n"), linea({hashA, "1", ""})}) {
        SCOPED_TRACE(texto.toStdString());
        EXPECT_EQ(mensajeDe(texto), "El manifiesto del servidor está vacío.");
    }
}

TEST(LeerManifiesto, TextoHostilNoRompeNiSeCuelga) {
    QString entradasMuchas;
    for (int i = 0; i < 100000; ++i)
        entradasMuchas += linea({hashA, QString::number(i), "", "pack/" + QString::number(i)});
    const QString lineaLarga = linea({hashA, "1", "", QString(1 << 20, 'x')});
    const struct {
        const char* nombre;
        QString texto;
        qsizetype entradas;
        QString error;
    } casos[] = {
        {"lineaDeUnMiB", lineaLarga, 1, {}},
        {"bytesNulosFueraDeLasRutas",
         linea({hashA, QString(QChar(0)), QString(QChar(0)), "a"}),
         1,
         {}},
        {"soloTabuladores", QString(1000, '\t'), 0, "Manifiesto no válido: "},
        {"rutaDePuntos", linea({hashA, "1", "", ".."}), 0, "Manifiesto no válido: .."},
        {"quintoConPuntos", linea({hashA, "1", "", "a", "b/.."}), 0, "Manifiesto no válido: b/.."},
        {"barraInicial", linea({hashA, "1", "", "/x"}), 0, "Manifiesto no válido: /x"},
        {"cienMilEntradas", entradasMuchas, 100000, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        if (caso.error.isEmpty())
            EXPECT_EQ(leerManifiesto(caso.texto).entradas.size(), caso.entradas);
        else
            EXPECT_EQ(mensajeDe(caso.texto), caso.error);
    }
}

} // namespace
