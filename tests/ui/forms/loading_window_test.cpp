// The splash: its frames against a model of the band and the keyed logo, the
// seamless wrap after 40 ticks, and showing and closing it through the host.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <memory>

#include "ui/forms/forms_artwork.h"
#include "ui/forms/forms_host.h"
#include "ui/forms/loading_window.h"

namespace skav::ui {
namespace {

// Every column of the tile differs, so a band moved by any number of pixels
// short of 40 looks different.
QImage TestTile() {
    QImage tile(40, 47, QImage::Format_RGB32);
    for (int y = 0; y < 47; ++y) {
        for (int x = 0; x < 40; ++x) {
            tile.setPixelColor(x, y, QColor(x * 6, y * 5, 90));
        }
    }
    return tile;
}

// Magenta with a white block, and one pixel one step off magenta, which must
// be drawn like any other colour.
QImage TestLogo() {
    QImage logo(379, 70, QImage::Format_RGB32);
    logo.fill(QColor(255, 0, 255));
    for (int y = 10; y < 30; ++y) {
        for (int x = 20; x < 300; ++x) {
            logo.setPixelColor(x, y, Qt::white);
        }
    }
    logo.setPixelColor(0, 0, QColor(254, 0, 255));
    return logo;
}

int Mod(int a, int n) {
    return ((a % n) + n) % n;
}

// The back image of a frame drawn with `counter`.
QImage Expected(QSize client, int counter, const QImage& tile, const QImage& logo) {
    QImage image(client, QImage::Format_RGB32);
    const QRect logoRect(LoadingWindow::kLogoLeft, LoadingWindow::kLogoTop, logo.width(),
                         logo.height());
    for (int y = 0; y < client.height(); ++y) {
        for (int x = 0; x < client.width(); ++x) {
            QRgb c = y < 47 ? tile.pixel(Mod(x - (counter - 40), 40), y)
                            : tile.pixel(Mod(x - (counter - 47), 40), y - 47);
            if (logoRect.contains(x, y)) {
                const QRgb l = logo.pixel(x - logoRect.left(), y - logoRect.top());
                if ((l & 0xFFFFFF) != 0xFF00FF) {
                    c = l;
                }
            }
            image.setPixel(x, y, c | 0xFF000000u);
        }
    }
    return image;
}

struct FrameCase {
    int ticks;
    int width;  // of the window
};

class SplashFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SplashFrames, BandAndLogoMatchTheModel) {
    const FrameCase c = GetParam();
    LoadingWindow splash(TestTile(), TestLogo());
    splash.tmrTimer().stop();
    if (c.width != LoadingWindow::kWidth) {
        splash.resize(c.width, LoadingWindow::kHeight);
    }
    for (int i = 0; i < c.ticks; ++i) {
        splash.Tick();
    }
    const QSize client(c.width - 2, LoadingWindow::kHeight - 2);
    ASSERT_EQ(splash.BackImage().size(), client);
    const int counter = c.ticks % 40 + 1;
    EXPECT_EQ(splash.BackImage().convertToFormat(QImage::Format_RGB32),
              Expected(client, counter, TestTile(), TestLogo()))
        << "after " << c.ticks << " ticks";
    EXPECT_EQ(splash.Counter(), counter == 40 ? 0 : counter);
}

INSTANTIATE_TEST_SUITE_P(Ticks, SplashFrames,
                         ::testing::Values(FrameCase{0, 395},  // drawn at load
                                           FrameCase{1, 395}, FrameCase{38, 395},
                                           FrameCase{39, 395},  // frame 40 resets
                                           FrameCase{40, 395}, FrameCase{81, 395},
                                           // a wider window still fills to its edge
                                           FrameCase{1, 600}, FrameCase{17, 600}));

TEST(Splash, AfterFortyTicksTheBandIsBackWhereItStarted) {
    LoadingWindow splash;
    splash.tmrTimer().stop();
    const QImage first = splash.BackImage().copy();
    splash.Tick();
    EXPECT_NE(splash.BackImage(), first);
    for (int i = 1; i < 40; ++i) {
        splash.Tick();
    }
    EXPECT_EQ(splash.BackImage(), first);
}

TEST(Splash, WindowAndTimer) {
    LoadingWindow splash;
    EXPECT_EQ(splash.size(), QSize(395, 75));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash.windowType(), Qt::SplashScreen);
    EXPECT_TRUE(splash.tmrTimer().isActive());
    EXPECT_EQ(splash.tmrTimer().interval(), 15);
    // The artwork of the program: the sizes the frame relies on, a logo
    // with keyed and drawn pixels.
    EXPECT_EQ(SplashTile().size(), QSize(40, 47));
    const QImage logo = SplashLogo();
    ASSERT_EQ(logo.size(), QSize(379, 70));
    EXPECT_EQ(logo.pixelColor(0, 0), kLogoKeyColour);
    int drawn = 0;
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x) {
            drawn += logo.pixelColor(x, y) != kLogoKeyColour ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 500);
    // The window shows the back image inside its frame.
    const QImage shown = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.copy(1, 1, 393, 73), splash.BackImage().convertToFormat(QImage::Format_RGB32));
}

TEST(Splash, HostShowsItOwnedAgainKeepingTheCounterAndUnloadsIt) {
    QWidget owner;
    owner.resize(300, 200);
    FormsHost host;
    host.ShowSplash(nullptr);
    QPointer<LoadingWindow> first = host.Splash();
    ASSERT_FALSE(first.isNull());
    first->tmrTimer().stop();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), nullptr);
    first->Tick();
    first->Tick();

    host.ShowSplash(&owner);
    EXPECT_EQ(host.Splash(), first.data());
    EXPECT_EQ(first->parentWidget(), &owner);
    EXPECT_TRUE(first->isWindow());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Counter(), 3);

    host.CloseSplash();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(host.Splash(), nullptr);
    host.ShowSplash(&owner);
    ASSERT_NE(host.Splash(), nullptr);
    EXPECT_EQ(host.Splash()->Counter(), 1);
}

}  // namespace
}  // namespace skav::ui
