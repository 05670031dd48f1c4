/*
 * Checks a progress bar's range rules and the picture it paints at 0, 50 and 100 percent. The
 * fixture fixes the locale and a size of 200 by 17, so the percent text and the pixel positions
 * are known. Frame and fill are checked at single pixels. The smoothed text is checked by
 * CountInk, which assigns every pixel to the nearest of the bar's colours and counts those of one
 * ink.
 */
#include "ui/controls/progress_bar.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "control_harness.h"

namespace skav::ui {
namespace {

using test::PixelAt;

// The bar's colours: background halfway between button face and white, the
// frame in button shadow, the fill in highlight.
struct Colours {
    OleColor back = CalcMiddleColor(SysColorValue(kColorButtonFace), 0xFFFFFF, 50);
    OleColor frame = ResolveColor(SysColorValue(kColorButtonShadow));
    OleColor fill = ResolveColor(SysColorValue(kColorHighlight));
};

class TcPBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default locale is shared by the whole process. The expected texts need the German
        // decimal comma, so it is saved here and put back in TearDown for the tests that follow.
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // At this size the frame takes columns 0 and 199 and rows 0 and 16, which leaves columns 1
        // to 198 and rows 1 to 15 for the track.
        bar.resize(200, 17);
    }
    void TearDown() override { QLocale::setDefault(saved_); }

    // Pixels of the text rows whose nearest colour of the bar is `ink`: the
    // text is smoothed, so its pixels lie between the ink and what is under it.
    int CountInk(int fromX, int toX, OleColor ink) const {
        const OleColor palette[] = {c.back, c.fill, c.frame, 0x000000, 0xFFFFFF};
        const auto distance = [](OleColor a, OleColor b) {
            // Squared distance over the three 8-bit channels; the root is not needed to compare
            // distances.
            int d = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int diff = ((a >> shift) & 0xFF) - ((b >> shift) & 0xFF);
                d += diff * diff;
            }
            return d;
        };
        int n = 0;
        const QImage& image = bar.Picture();
        // Skips the top and bottom frame rows. The columns run from fromX up to, but not
        // including, toX.
        for (int y = 1; y < image.height() - 1; ++y) {
            for (int x = fromX; x < toX; ++x) {
                const OleColor pixel = PixelAt(image, x, y);
                OleColor nearest = palette[0];
                for (OleColor candidate : palette) {
                    // The strict comparison keeps the earlier palette entry on a tie, so the
                    // background wins over the inks.
                    if (distance(pixel, candidate) < distance(pixel, nearest)) {
                        nearest = candidate;
                    }
                }
                n += nearest == ink ? 1 : 0;
            }
        }
        return n;
    }

    QLocale saved_;
    ProgressBar bar;
    Colours c;
};

TEST_F(TcPBarTest, ValueRulesComeFromTheModel) {
    EXPECT_TRUE(bar.IsReady());
    EXPECT_EQ(bar.Max(), 100);
    bar.SetMax(10);
    bar.SetValue(5);
    bar.SetValue(11);  // above Max: ignored
    EXPECT_EQ(bar.Value(), 5);
    // The two ends differ: a value above Max is dropped silently, one below Min throws.
    EXPECT_THROW(bar.SetValue(-1), ProgressRangeError);
    bar.SetMax(50);  // resets the value
    EXPECT_EQ(bar.Value(), 0);
    EXPECT_EQ(bar.Text(), "0,00%");
}

TEST_F(TcPBarTest, ZeroDrawsFrameAndInvertedTextOnly) {
    bar.SetValue(0);
    const QImage& image = bar.Picture();
    EXPECT_EQ(bar.Text(), "0,00%");
    EXPECT_EQ(PixelAt(image, 0, 0), c.frame);
    EXPECT_EQ(PixelAt(image, 199, 16), c.frame);
    EXPECT_EQ(PixelAt(image, 5, 8), c.back);
    // The middle row must hold no fill at all, not even one column at the left end.
    for (int x = 1; x < 199; ++x) {
        ASSERT_NE(PixelAt(image, x, 8), c.fill) << x;
    }
    // White text inverted over the unfilled track is black.
    EXPECT_GT(CountInk(80, 120, 0x000000), 0);
    EXPECT_EQ(CountInk(80, 120, 0xFFFFFF), 0);
}

TEST_F(TcPBarTest, FullBarFillsTheTrackWithWhiteText) {
    bar.SetValue(100);
    const QImage& image = bar.Picture();
    EXPECT_EQ(bar.Text(), "100,00%");
    EXPECT_EQ(PixelAt(image, 1, 1), c.fill);
    EXPECT_EQ(PixelAt(image, 198, 15), c.fill);
    EXPECT_EQ(PixelAt(image, 199, 8), c.frame);
    EXPECT_GT(CountInk(70, 130, 0xFFFFFF), 0);
    EXPECT_EQ(CountInk(70, 130, 0x000000), 0);
}

TEST_F(TcPBarTest, TextChangesColourWhereTheFillEnds) {
    bar.SetValue(50);  // fill ends at x 98, right under the text
    const QImage& image = bar.Picture();
    EXPECT_EQ(bar.Text(), "50,00%");
    EXPECT_EQ(PixelAt(image, 98, 1), c.fill);
    EXPECT_EQ(PixelAt(image, 99, 1), c.back);
    // White text lies over the filled columns 1 to 98 and black text from column 99 on. No white
    // may appear past the edge, which shows that the colour changes inside the text and not per
    // character.
    EXPECT_GT(CountInk(1, 99, 0xFFFFFF), 0);
    EXPECT_GT(CountInk(99, 199, 0x000000), 0);
    EXPECT_EQ(CountInk(99, 199, 0xFFFFFF), 0);
}

TEST_F(TcPBarTest, NothingIsDrawnWhileMinAndMaxAreZero) {
    ProgressBar stored;
    // Min is 0 by default, so storing Max as 0 makes the range empty, and no percentage can be
    // formed from it.
    stored.readProperties({{"Max", 0}});
    stored.resize(120, 17);
    EXPECT_TRUE(stored.IsReady());
    const QImage& image = stored.Picture();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Every pixel is compared, edges included, so neither frame nor text may be drawn.
            ASSERT_EQ(PixelAt(image, x, y), c.back) << x << "," << y;
        }
    }
}

TEST_F(TcPBarTest, StoredBarLosesItsValueAndKeepsItsRange) {
    ProgressBar stored;
    stored.readProperties({{"Value", 7}, {"Max", 20}, {"Min", -5}});
    EXPECT_EQ(stored.Value(), 0);
    EXPECT_EQ(stored.Max(), 20);
    EXPECT_EQ(stored.Min(), -5);
    // Value is ignored when read and absent when written, so a stored bar starts at 0 whatever the
    // stored map held.
    EXPECT_EQ(stored.writeProperties(), (QVariantMap{{"Max", 20}, {"Min", -5}}));
}

}  // namespace
}  // namespace skav::ui
