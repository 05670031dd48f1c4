/*
 * Checks the helpers the controls share: mixing and resolving colours, choosing fonts, drawing
 * text, symbol outlines and Windows numbers for keys and buttons. Colours are plain numbers with
 * blue in the high byte, so expected values read as BBGGRR. The colour tests change the
 * application palette and must put it back. The font tests accept a fallback family and measure
 * drawn text pixel by pixel instead of trusting the font's own description.
 */
#include "ui/controls/ui_theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>

#include "ui/controls/win_input.h"

namespace skav::ui {
namespace {

// One row of the table. The percentage is the way from the lower to the higher value of a channel,
// not from a to b.
struct MiddleCase {
    OleColor a;
    OleColor b;
    double percent;
    OleColor expected;
};

class CalcMiddleColorTest : public ::testing::TestWithParam<MiddleCase> {};

// Channels are mixed one by one. For 0xA48F88 and 0x5C5248 at 25 percent, blue goes from 92
// towards 164 and gives 110, which is 0x6E. So 0 percent of pure red and pure blue is black, the
// lower value of every channel, and 100 percent is 0xFF00FF.
TEST_P(CalcMiddleColorTest, MovesEachChannelFromLowerTowardsHigher) {
    const MiddleCase& c = GetParam();
    EXPECT_EQ(CalcMiddleColor(c.a, c.b, c.percent), c.expected)
        << std::hex << c.a << " " << c.b << " " << c.percent;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CalcMiddleColorTest,
    ::testing::Values(
        // The lists' colours.
        MiddleCase{0xC5B8B3, 0xFFFFFF, 50, 0xE2DCD9},  // G 219.5 -> 220 (even)
        MiddleCase{0xA48F88, 0x5C5248, 25, 0x6E6158},  // order of the arguments does not matter
        MiddleCase{0x5C5248, 0x000000, 50, 0x2E2924},
        // Halves go to the even neighbour: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
        MiddleCase{0x000000, 0x010101, 50, 0x000000}, MiddleCase{0x000000, 0x030303, 50, 0x020202},
        MiddleCase{0x000000, 0x050505, 50, 0x020202},
        MiddleCase{0x000000, 0x070000, 50, 0x040000},  // blue 3.5 -> 4
        MiddleCase{0x102030, 0x102030, 37, 0x102030}, MiddleCase{0x0000FF, 0xFF0000, 0, 0x000000},
        MiddleCase{0x0000FF, 0xFF0000, 100, 0xFF00FF}));

TEST(ThemeColours, SystemColoursComeFromTheApplicationPalette) {
    // The palette belongs to the whole application, so the old one is kept and set again at the
    // end.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::Button, QColor(0x10, 0x20, 0x30));
    palette.setColor(QPalette::Active, QPalette::Dark, QColor(0x40, 0x50, 0x60));
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0x70, 0x80, 0x90));
    palette.setColor(QPalette::Active, QPalette::Base, QColor(0xA0, 0xB0, 0xC0));
    QApplication::setPalette(palette);

    // The expected numbers are the palette colours with their bytes reversed: red 0x10, green
    // 0x20, blue 0x30 become 0x302010. Halfway to white its channels are 151.5, 143.5 and 135.5,
    // which round to the even 152, 144 and 136, hence 0x989088 below.
    EXPECT_EQ(ResolveColor(SysColorValue(kColorButtonFace)), 0x302010);
    EXPECT_EQ(ResolveColor(SysColorValue(kColorButtonShadow)), 0x605040);
    EXPECT_EQ(ResolveColor(SysColorValue(kColorHighlight)), 0x908070);
    EXPECT_EQ(ResolveColor(SysColorValue(kColorWindow)), 0xC0B0A0);
    EXPECT_EQ(ResolveColor(SysColorValue(999)), 0);  // unknown index: black
    // A system colour inside CalcMiddleColor: face 0x302010 halfway to white.
    EXPECT_EQ(CalcMiddleColor(SysColorValue(kColorButtonFace), 0xFFFFFF, 50), 0x989088);
    QApplication::setPalette(saved);
}

TEST(ThemeColours, PlainValuesAreBlueInTheHighByte) {
    EXPECT_EQ(ToQColor(0x0037CCFF), QColor(0xFF, 0xCC, 0x37));
    EXPECT_EQ(ToOleColor(QColor(0x17, 0x2C, 0x42)), 0x00422C17);
}

TEST(ThemeFonts, WindowsNamesResolveToInstalledFamilies) {
    const QFont tahoma = ThemeFont("Tahoma", 8.25, true);
    // 8.25 * 96 / 72 = 11 pixels.
    EXPECT_EQ(tahoma.pixelSize(), 11);  // 8.25 pt at 96 dpi
    EXPECT_DOUBLE_EQ(FontPoints(tahoma), 8.25);
    EXPECT_TRUE(tahoma.bold());
    for (const char* family : {"Tahoma", "Lucida Console"}) {
        const QFontInfo info(ThemeFont(family, 10));
        // The asked family counts where it is installed; otherwise a DejaVu face has to stand in.
        EXPECT_TRUE(info.family() == family || info.family().startsWith("DejaVu")) << family;
    }
    // Whichever family is chosen for Lucida Console, it must keep the fixed pitch, or columns of
    // text would no longer line up.
    EXPECT_EQ(QFontInfo(ThemeFont("Lucida Console", 8.25)).fixedPitch(), true);
}

// Ink of a text in black on white, and how many of its pixels are neither:
// the smoothing the window text is drawn with.
struct Ink {
    double darkness = 0;
    int partial = 0;
};
Ink InkOf(const QFont& font, const QString& text) {
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished before the pixels are read.
        QPainter p(&image);
        DrawText(p, QPointF(4, 4), text, font, Qt::black);
    }
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            // A black pixel counts 1 and a white one 0; grey 51 counts (255 - 51) / 255 = 0.8.
            ink.darkness += (255 - grey) / 255.0;
            ink.partial += grey > 0 && grey < 255 ? 1 : 0;
        }
    }
    return ink;
}

TEST(ThemeFonts, BoldIsReallyHeavierAndTextIsSmoothed) {
    const QString text = QStringLiteral("Fahrzeuge Welt & Objekte");
    for (double points : {8.25, 10.0}) {
        const Ink regular = InkOf(ThemeFont("Tahoma", points), text);
        const Ink bold = InkOf(ThemeFont("Tahoma", points, true), text);
        // Asks for a quarter more ink than the regular face, so a face that is bold in name but
        // draws the same strokes fails.
        EXPECT_GT(bold.darkness, regular.darkness * 1.25) << points;
        EXPECT_GT(regular.partial, 20) << points;
    }
}

TEST(ThemeFonts, MarlettSymbolsHaveOutlinesForTheFallback) {
    const QRectF cell(0, 0, 21, 21);
    for (QChar symbol : {QChar('a'), QChar('r'), QChar('0')}) {
        const QPainterPath path = MarlettSymbolPath(symbol, cell);
        EXPECT_FALSE(path.isEmpty()) << symbol.toLatin1();
        // The outline must stay inside its 21 by 21 cell, or it would be drawn over whatever lies
        // beside it.
        EXPECT_TRUE(cell.contains(path.boundingRect())) << symbol.toLatin1();
    }
    // A character without a symbol gives an empty path, not a placeholder shape.
    EXPECT_TRUE(MarlettSymbolPath('x', cell).isEmpty());
}

TEST(WinInput, KeysButtonsAndShiftAsWindowsNumbersThem) {
    const struct {
        int qtKey;
        int vk;
    } keys[] = {{Qt::Key_Return, 13}, {Qt::Key_Space, 32}, {Qt::Key_Left, 37},
                {Qt::Key_Down, 40},   {Qt::Key_A, 65},     {Qt::Key_F1, 112}};
    for (const auto& k : keys) {
        const QKeyEvent event(QEvent::KeyPress, k.qtKey, Qt::NoModifier);
        EXPECT_EQ(VirtualKey(event), k.vk) << k.qtKey;
    }
    // Buttons and modifiers are bit sums: left 1 + middle 4 = 5, and below shift 1 + alt 4 = 5.
    EXPECT_EQ(ButtonsValue(Qt::LeftButton | Qt::MiddleButton), 5);
    EXPECT_EQ(ButtonValue(Qt::RightButton), 2);
    EXPECT_EQ(ShiftValue(Qt::ShiftModifier | Qt::AltModifier), 5);
}

}  // namespace
}  // namespace skav::ui
