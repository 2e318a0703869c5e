// Every fixed label of the window fits its box with the fonts chosen on a machine that has none
// of the preferred faces: this program's own main shows fontconfig only the DejaVu faces that
// nearly every Linux desktop has, so the faces shipped inside the launcher must do the work.
#include "dibujo/fuentes.h"
#include "dibujo/primitivas.h"
#include "ui/vista_launcher.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Must run before the application object exists, since fontconfig reads its configuration when
// fonts are first needed. The folder holds both the configuration and the cache, so it has to
// outlive the application.
void soloFuentesComunes(const QTemporaryDir& carpeta) {
    QByteArray conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                      "<fontconfig>\n";
    // Without this folder the configuration lists no font folder at all, and the launcher's own
    // faces are then the only ones to rely on.
    if (QFileInfo::exists(QStringLiteral("/usr/share/fonts/truetype/dejavu")))
        conf += "<dir>/usr/share/fonts/truetype/dejavu</dir>\n";
    // A cache folder of its own keeps the run from reading or writing the font cache of the user.
    conf += "<cachedir>" + QFile::encodeName(carpeta.filePath(QStringLiteral("cache"))) +
            "</cachedir>\n</fontconfig>\n";
    const QString ruta = carpeta.filePath(QStringLiteral("fonts.conf"));
    QFile archivo(ruta);
    if (archivo.open(QIODevice::WriteOnly))
        archivo.write(conf);
    // Only the name is handed over here. The contents reach the disk at the latest when archivo is
    // destroyed at the end of this function, before fonts are looked up.
    qputenv("FONTCONFIG_FILE", QFile::encodeName(ruta));
}

TEST(Fuentes, LasPropiasCuandoNoHayNingunaPreferida) {
    // Has to come before the table, which takes references to the fonts made here.
    crearFuentes();
    const struct {
        const char* fuente;
        const QFont& elegida;
        const char* familia;
        QFont::Weight grosor;
    } casos[] = {
        {"fTitle", fTitle(), "Roboto Condensed", QFont::Bold},
        {"fLabel", fLabel(), "Roboto Condensed", QFont::Bold},
        {"fValue", fValue(), "Roboto Condensed", QFont::Bold},
        {"fButton", fButton(), "Roboto Condensed", QFont::Bold},
        {"fPlay", fPlay(), "Roboto Condensed", QFont::Bold},
        {"fBody", fBody(), "Roboto", QFont::Normal},
        {"fNews", fNews(), "Roboto", QFont::Medium},
        {"fSmall", fSmall(), "Roboto", QFont::Normal},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.fuente);
        // QFontInfo tells which face was really matched; the QFont itself would only repeat the
        // family that was asked for.
        const QFontInfo info(caso.elegida);
        EXPECT_EQ(info.family(), QString::fromLatin1(caso.familia));
        EXPECT_EQ(info.weight(), caso.grosor);
    }
}

// A face name is the family without blanks, a hyphen and the style.
TEST(Fuentes, NombresDeCaraPorFamiliaYEstilo) {
    // Candidates are tried in order and letter case is ignored. A known family with an unknown
    // style, such as "Roboto-Ninguno", is passed over for the next name, and a family with no
    // style gives the normal weight.
    const struct {
        QStringList candidatos;
        const char* familia;
        QFont::Weight grosor;
    } casos[] = {
        {{QStringLiteral("RobotoCondensed-Bold")}, "Roboto Condensed", QFont::Bold},
        {{QStringLiteral("robotocondensed-bold")}, "Roboto Condensed", QFont::Bold},
        {{QStringLiteral("SegoeUI-Semibold"), QStringLiteral("Roboto-Medium")},
         "Roboto",
         QFont::Medium},
        {{QStringLiteral("Roboto Condensed")}, "Roboto Condensed", QFont::Normal},
        {{QStringLiteral("Roboto-Ninguno"), QStringLiteral("Roboto-Regular")},
         "Roboto",
         QFont::Normal},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.candidatos.join(u',').toStdString());
        // The weight asked for is normal in each case, so a bold or medium result comes from the
        // face name and not from this argument.
        const QFont elegida = fuente(11, Grosor::normal, caso.candidatos);
        EXPECT_EQ(QFontInfo(elegida).family(), QString::fromLatin1(caso.familia));
        EXPECT_EQ(QFontInfo(elegida).weight(), caso.grosor);
        EXPECT_EQ(elegida.pointSizeF(), 11);
    }
    // With no usable candidate the system font is taken, and only then does the weight argument
    // show: the result is bold.
    const QFont sistema = fuente(11, Grosor::negrita, {QStringLiteral("Roboto-Ninguno")});
    EXPECT_EQ(sistema.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_TRUE(sistema.bold());
}

TEST(Etiquetas, CadaUnaCabeEnSuCaja) {
    crearFuentes();
    const qreal C = 366;                 // the right column
    const qreal mitad = C / 2 - 16 - 16; // a half of the status panel without its insets
    // Widths are written as subtractions so the parts stay visible. Half a panel is 366 / 2 - 16 -
    // 16 = 151, a status line gets 660 - 30 - 10 = 620, and the percentage has just 660 - 630 - 2
    // = 28.
    const struct {
        const char* texto;
        const QFont& fuente;
        qreal ancho;
        qreal alto;
    } casos[] = {
        {"VELMORA  ·  LAUNCHER", fLabel(), 190 - 20 - 8, 24},
        {"SERVIDOR PRIVADO · ENTRE AMIGOS", fLabel(), C, 20},
        {"SERVIDOR", fLabel(), mitad, 18},
        {"JUGADORES ONLINE", fLabel(), mitad, 18},
        {"Online", fValue(), mitad, 34},
        {"Apagado", fValue(), mitad, 34},
        {"1.000.000", fValue(), mitad, 34},
        {"ÚLTIMAS NOTICIAS", fLabel(), C, 22},
        {"Cargando noticias…", fSmall(), C, 22},
        {"ACTUALIZACIÓN  20 DIC", fLabel(), C - 24, 17},
        {"MANTENIMIENTO  15 DIC", fLabel(), C - 24, 17},
        // The status line is never cut: it must stay left of the buttons.
        // Its line box, descent included, may just touch the detail line below.
        {"Buscando actualizaciones…", fTitle(), 660 - 30 - 10, 39},
        {"Comprobando archivos…", fTitle(), 660 - 30 - 10, 39},
        {"Descargando actualización…", fTitle(), 660 - 30 - 10, 39},
        {"No se pudo actualizar", fTitle(), 660 - 30 - 10, 39},
        {"¡Listo para jugar!", fTitle(), 660 - 30 - 10, 39},
        // The percentage sits between the track and the repair button.
        {"100%", fLabel(), 660 - 630 - 2, 16},
        {"REPARAR", fButton(), 112 - 8, 56},
        {"REINTENTAR", fButton(), 112 - 8, 56},
        {"JUGAR", fPlay(), 146 - 8, 72},
    };
    for (const auto& caso : casos) {
        const QString texto = QString::fromUtf8(caso.texto);
        SCOPED_TRACE(caso.texto);
        const QSizeF medida = medir(texto, caso.fuente);
        EXPECT_LE(medida.width(), caso.ancho);
        EXPECT_LE(medida.height(), caso.alto);
        // Eliding returns the text unchanged only when it fits, so this also catches a label that
        // would be drawn with an ellipsis despite its measured width.
        EXPECT_EQ(metricas(caso.fuente).elidedText(texto, Qt::ElideRight, caso.ancho), texto);
    }
}

TEST(Etiquetas, LosCuatroEnlacesAntesDeLosBotonesDeVentana) {
    EstadoLauncher estado(Config{});
    estado.discord = QStringLiteral("https://discord.example/v");
    VistaLauncher vista(estado);
    QImage imagen(vista.size(), QImage::Format_ARGB32_Premultiplied);
    vista.render(&imagen);
    qreal finEnlaces = 0;
    for (const Zona& z : vista.zonas()) {
        // This comes before the update below, so finEnlaces still holds the right edge of the last
        // zone at height 12 listed before the minimise button. The test therefore relies on the
        // links coming earlier in the list.
        if (z.id == QStringLiteral("min")) {
            EXPECT_LE(finEnlaces, z.rect.left());
        }
        if (z.rect.top() == 12)
            finEnlaces = z.rect.right();
    }
    // A value still at 0 would satisfy the comparison in the loop without any link, so this shows
    // that zones at that height were found.
    EXPECT_GT(finEnlaces, 190);
}

} // namespace

int main(int argc, char* argv[]) {
    // Declared before the application so that it is destroyed after it. Both environment variables
    // must be set before QApplication is built, because the platform is chosen there; offscreen
    // needs no display.
    const QTemporaryDir carpeta;
    soloFuentesComunes(carpeta);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
