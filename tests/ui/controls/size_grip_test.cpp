/*
 * Checks a size grip that sits in the lower right corner of its form, takes its size from the
 * style's scroll-bar extent and reports mouse presses. The fixture's style lets a test change that
 * extent while the form is up. The grip notices the change at the next resize of the form, so
 * tests set the extent first and resize afterwards. Further tests cover a grip without a form and
 * the grip's bitmap.
 */
#include "ui/controls/size_grip.h"

#include <gtest/gtest.h>

#include <QProxyStyle>
#include <QSignalSpy>

#include "control_harness.h"

namespace skav::ui {
namespace {

// A style whose scroll-bar extent the test sets.
class ExtentStyle : public QProxyStyle {
public:
    int extent = 16;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // Other metrics go on to the base style, so only the extent is under the test's control.
        return metric == PM_ScrollBarExtent ? extent
                                            : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

class SizeGripTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.get()->resize(300, 200);
        grip = new SizeGrip(form.get());
        // setStyle does not take ownership. The style is a fixture member and has to outlive the
        // grip, which TearDown deletes before the members go.
        grip->setStyle(&style);
        form.Show();  // hidden widgets get their resize events only when shown
    }
    void TearDown() override { delete grip; }

    ExtentStyle style;
    test::HostWindow form;
    SizeGrip* grip = nullptr;
};

TEST_F(SizeGripTest, SitsFlushInTheCornerAndFollowsTheForm) {
    EXPECT_TRUE(grip->AutoZOrder());
    // 300 - 16 = 284 and 200 - 16 = 184: the grip touches both edges.
    EXPECT_EQ(grip->geometry(), QRect(284, 184, 16, 16));
    form.get()->resize(400, 250);
    EXPECT_EQ(grip->geometry(), QRect(384, 234, 16, 16));
}

TEST_F(SizeGripTest, ScrollBarSizeChangeIsReportedOnceAtTheNextLayout) {
    QSignalSpy changed(grip, &SizeGrip::ScrollbarSizeChanged);
    style.extent = 20;
    form.get()->resize(300, 201);
    // The extent is still 20 at this second resize, so it must not raise the signal again.
    form.get()->resize(300, 202);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 20);
    EXPECT_EQ(changed.at(0).at(1).toInt(), 20);
    // The new extent sets both size and place: 300 - 20 = 280 and 202 - 20 = 182.
    EXPECT_EQ(grip->geometry(), QRect(280, 182, 20, 20));
}

TEST_F(SizeGripTest, PressesOnAFormResizeOnlyWithTheLeftButton) {
    QSignalSpy down(grip, &SizeGrip::MouseDown);
    QSignalSpy up(grip, &SizeGrip::MouseUp);
    test::Press(grip, {4, 4}, Qt::RightButton);
    test::Release(grip, {4, 4}, Qt::RightButton);
    test::Press(grip, {4, 4}, Qt::LeftButton);
    // On a form neither press raises MouseDown. The single MouseUp is that of the right button, as
    // the left one is not released here.
    EXPECT_EQ(down.count(), 0);
    EXPECT_EQ(up.count(), 1);
}

TEST(SizeGripAlone, WithoutAFormAPressIsOnlyReported) {
    SizeGrip grip;
    QSignalSpy down(&grip, &SizeGrip::MouseDown);
    test::Press(&grip, {3, 5}, Qt::LeftButton);
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down.at(0).at(0).toInt(), 1);
    // Argument 3 is the y coordinate of the press at (3, 5).
    EXPECT_FLOAT_EQ(down.at(0).at(3).toFloat(), 5.0f);
}

TEST(SizeGripAlone, BitmapHasFifteenLightPixelsOnThreeDiagonals) {
    const QImage& bitmap = SizeGrip::GripBitmap();
    ASSERT_EQ(bitmap.size(), QSize(16, 16));
    int light = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const OleColor pixel = test::PixelAt(bitmap, x, y);
            if (pixel == 0xE6DFDD) {
                ++light;
                // Inside the lower right 8 by 8 square the sums 23, 26 and 29 give diagonals of 8,
                // 5 and 2 pixels, together the 15 counted below.
                EXPECT_TRUE(x >= 8 && y >= 8 && (x + y == 23 || x + y == 26 || x + y == 29))
                    << x << "," << y;
            } else {
                EXPECT_EQ(pixel, 0xB5A59F) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(light, 15);
}

}  // namespace
}  // namespace skav::ui
