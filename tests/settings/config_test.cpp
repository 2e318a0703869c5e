#include "settings/config.h"
#include "support/carpeta_temporal.h"

#include <gtest/gtest.h>

namespace {

const QString base = Config::urlBasePorDefecto();

Config esperado(QString baseUrl, QString siteUrl, QString manifiesto = "manifest_mac.txt",
                QString juego = "VELMORA.app") {
    return Config{baseUrl, siteUrl, manifiesto, juego};
}

/// The defaults with one field set.
template <typename T, typename V> Config con(T Config::*campo, V valor) {
    Config config = esperado(base, "https://velmora.example/");
    config.*campo = T(std::move(valor));
    return config;
}

struct Caso {
    const char* nombre;
    QByteArray junto;
    Config resultado;
};

class LeerConfig : public testing::TestWithParam<Caso> {};

TEST_P(LeerConfig, DaLosAjustesDelArchivo) {
    CarpetaTemporal carpeta;
    carpeta.escribir("launcher.cfg", GetParam().junto);
    EXPECT_EQ(Config::leer(carpeta.ruta(), carpeta.ruta("resources")), GetParam().resultado);
}

const Caso casos[] = {
    {"vacio", "", esperado(base, "https://velmora.example/")},
    {"clavesEnCualquierCaja",
     "URL=https://p.example/a/\nWeb=https://w.example\nMANIFIESTO=m.txt\njuEGO=J.app\n",
     esperado("https://p.example/a/", "https://w.example/", "m.txt", "J.app")},
    {"barraFinalUnaVez", "url = https://p.example/x\nweb = https://w.example/",
     esperado("https://p.example/x/", "https://w.example/")},
    {"valorVacioNoCuenta", "web=\nurl=https://p.example/parches/\nmanifiesto=   \n",
     esperado("https://p.example/parches/", "https://p.example/")},
    {"comentarioConBlancos", "   \t# url=https://no.example/\n",
     esperado(base, "https://velmora.example/")},
    {"igualPrimeroOSinIgual", "=https://no.example/\nurl https://no.example/\n",
     esperado(base, "https://velmora.example/")},
    {"valorConIgualYBlancosInternos", "juego =  Mi Juego=2.app \nmanifiesto=manifest_mac_beta.txt",
     esperado(base, "https://velmora.example/", "manifest_mac_beta.txt", "Mi Juego=2.app")},
    {"ultimaUrlGana", "url=https://uno.example/\nurl=https://dos.example/\n",
     esperado("https://dos.example/", "https://dos.example/")},
    {"crlf", "url=https://p.example/a\r\nmanifiesto=m.txt\r\n",
     esperado("https://p.example/a/", "https://p.example/", "m.txt")},
    {"separadoresUnicode", "url=https://p.example/\xe2\x80\xa8juego=J.app",
     esperado("https://p.example/", "https://p.example/", "manifest_mac.txt", "J.app")},
    {"puertoExplicitoSinRuta", "url=https://p.example:8443/p",
     esperado("https://p.example:8443/p/", "https://p.example:8443/")},
    {"ipv6ConservaLosCorchetes", "url=http://[::1]:8080/p",
     esperado("http://[::1]:8080/p/", "http://[::1]:8080/")},
    {"ipv6SinPuerto", "url=https://[2001:db8::7]/parches/",
     esperado("https://[2001:db8::7]/parches/", "https://[2001:db8::7]/")},
    {"baseQueNoEsUrl", "url=no es una url", esperado("no es una url/", "")},
    {"utf16ConservaLosValores",
     QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(u"url=http://x/"), 26),
     esperado(base, "https://velmora.example/")},
    {"utf8NoValido", "url=https://p\xf1.example/\n", esperado(base, "https://velmora.example/")},
    // A decoder that waits for the rest of the sequence reports nothing and applies the file.
    {"utf8CortadoAlFinal", "url=https://p.example/\nmanifiesto=m\xc3",
     esperado(base, "https://velmora.example/")},
    {"clavesEntreBlancosYComas", "claves = RWQa, RWQb\tRWQc ,,  RWQd=\n",
     con(&Config::claves, QStringList{"RWQa", "RWQb", "RWQc", "RWQd="})},
    {"clavesUltimaLineaGana", "claves=RWQa RWQb\nclaves=RWQc\n",
     con(&Config::claves, QStringList{"RWQc"})},
    {"soloComasNoQuitaLasClaves", "claves=RWQa\nclaves= , ,\n",
     con(&Config::claves, QStringList{"RWQa"})},
    {"caducidadEnDias", "caducidad = 30\n", con(&Config::caducidad, 30)},
    {"caducidadNoNumericaOSignoMenosSeIgnora", "caducidad=7\ncaducidad=-1\ncaducidad=2d\n",
     con(&Config::caducidad, 7)},
    {"espejosEntreBlancosYComasConBarraFinal",
     "espejos = https://a.example/p, http://b.example:81\thttps://c.example/x/ ,,\n",
     con(&Config::espejos,
         QStringList{"https://a.example/p/", "http://b.example:81/", "https://c.example/x/"})},
    {"espejosUltimaLineaGanaYSoloComasNoLosQuitan",
     "ESPEJOS=https://a.example/\nespejos=https://b.example/\nespejos= , \n",
     con(&Config::espejos, QStringList{"https://b.example/"})},
    {"paralelasEntero", "paralelas = 8\n", con(&Config::paralelas, 8)},
    {"paralelasCeroNegativaOTextoSeIgnora", "paralelas=3\nparalelas=0\nparalelas=-2\nparalelas=x\n",
     con(&Config::paralelas, 3)},
    {"paralelasSeAcotaA64", "paralelas=100000\n", con(&Config::paralelas, 64)},
    {"proxyConCredencialesSeGuardaComoEsta", "proxy = http://ana:s%3Ecreta@10.0.0.8:3128\n",
     con(&Config::proxy, "http://ana:s%3Ecreta@10.0.0.8:3128")},
    {"proxyQueElClienteNoPuedeUsarSeIgnora",
     "proxy=http://p.example:8080/\nproxy=https://p.example:443\nproxy=socks5://p.example:1080\n"
     "proxy=http://p.example\nproxy=p.example:3128\nproxy=http://p.example:8080/ruta\n"
     "proxy=http://:8080\nproxy=http://p.example:0\n",
     con(&Config::proxy, "http://p.example:8080/")},
};

INSTANTIATE_TEST_SUITE_P(Casos, LeerConfig, testing::ValuesIn(casos),
                         [](const auto& info) { return info.param.nombre; });

TEST(LeerConfig, SinArchivoDaLosValoresPorDefecto) {
    CarpetaTemporal carpeta;
    EXPECT_EQ(Config::leer(carpeta.ruta(), carpeta.ruta("resources")),
              esperado(base, "https://velmora.example/"));
}

TEST(LeerConfig, ElArchivoJuntoAlEjecutableGanaAlDeRecursos) {
    CarpetaTemporal carpeta;
    carpeta.escribir("launcher.cfg", "manifiesto=junto.txt\n");
    carpeta.escribir("resources/launcher.cfg", "manifiesto=recursos.txt\njuego=R.app\n");
    const Config config = Config::leer(carpeta.ruta(), carpeta.ruta("resources"));
    EXPECT_EQ(config.manifiesto, "junto.txt");
    EXPECT_EQ(config.juego, "VELMORA.app");
}

TEST(LeerConfig, SinArchivoJuntoSeLeeElDeRecursos) {
    CarpetaTemporal carpeta;
    carpeta.escribir("resources/launcher.cfg", "manifiesto=recursos.txt\n");
    EXPECT_EQ(Config::leer(carpeta.ruta(), carpeta.ruta("resources")).manifiesto, "recursos.txt");
}

TEST(LeerConfig, UnaCarpetaEnLugarDelArchivoDaLosValoresPorDefecto) {
    CarpetaTemporal carpeta;
    carpeta.escribir("launcher.cfg/x", "");
    carpeta.escribir("resources/launcher.cfg", "manifiesto=recursos.txt\n");
    EXPECT_EQ(Config::leer(carpeta.ruta(), carpeta.ruta("resources")),
              esperado(base, "https://velmora.example/"));
}

} // namespace
