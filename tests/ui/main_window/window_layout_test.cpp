// The layout and frame numbers of the main window, computed without a window.

#include <gtest/gtest.h>

#include "ui/main/window_layout.h"

namespace skav::ui {
namespace {

// Leaves the title width and the panel's visibility at their defaults; tests that need them set
// them afterwards. A header height of 0 stands for a pack without a header.
LayoutInput Input(int w, int h, int hh = 0) {
    LayoutInput in;
    in.width = w;
    in.height = h;
    in.htmlHeight = hh;
    return in;
}

// The numbers fit together from top to bottom: 0.4 * (556 - 56) = 200 for the lists, 56 + 200 + 10
// = 266 for the tabs, 15 more for the picture, which then ends at 281 + 210 = 491, 8 above the
// command strip.
TEST(WindowLayout, WithoutHeaderListsTakeFortyPercent) {
    const WindowLayout l = ComputeLayout(Input(675, 556));
    EXPECT_FLOAT_EQ(l.typeList.height(), 200.0f);
    EXPECT_FLOAT_EQ(l.typeList.y(), 56.0f);
    EXPECT_FLOAT_EQ(l.cmdPicture.y(), 266.0f);
    EXPECT_FLOAT_EQ(l.cmdDescription.y(), 266.0f);
    EXPECT_FLOAT_EQ(l.cmdDescription.x(), 65.0f);
    EXPECT_FLOAT_EQ(l.descPic.y(), 281.0f);
    EXPECT_NEAR(l.descPic.height(), 210.0, 1e-4);
    EXPECT_EQ(ToPixels(l.buttons).y(), 499);
}

TEST(WindowLayout, HeaderShiftsListsAndChangesTheShares) {
    const WindowLayout l = ComputeLayout(Input(675, 600, 100));
    // The share is 0.4667 here. The header's height comes off the result again: 0.4667 * (600 -
    // 56) - 100 = 153.9.
    EXPECT_NEAR(l.listShare, 100.0 / 600.0 + 0.3, 1e-6);
    EXPECT_FLOAT_EQ(l.typeList.y(), 156.0f);
    EXPECT_FLOAT_EQ(l.modList.y(), 156.0f);
    EXPECT_NEAR(l.typeList.height(), 153.9, 0.05);
    EXPECT_NEAR(l.descPic.height(), 200.1, 0.05);
    EXPECT_EQ(l.html, QRectF(0, 48, 675, 100));
}

TEST(WindowLayout, ListWidthsFollowTheInnerWidth) {
    const WindowLayout l = ComputeLayout(Input(668, 556));
    EXPECT_NEAR(l.typeList.width(), 196.7, 1e-4);
    // 8 + 196.7 + 10 = 214.7, and 214.7 + 444.3 = 659 is the right edge.
    EXPECT_NEAR(l.modList.x(), 214.7, 1e-4);
    EXPECT_NEAR(l.modList.width(), 444.3, 1e-4);
    // 8 on the left, 10 between, 9 on the right.
    EXPECT_NEAR(l.modList.right(), 668 - 9, 1e-4);
    EXPECT_FLOAT_EQ(l.descPic.width(), 668 - 16);
}

struct Size {
    int w, h, hh;
};
class WindowLayoutSizes : public ::testing::TestWithParam<Size> {};

TEST_P(WindowLayoutSizes, StripEndsSixAboveTheEdgeAndFrameFollowsTheRight) {
    const Size s = GetParam();
    LayoutInput in = Input(s.w, s.h, s.hh);
    in.titleWidth = 123;
    const WindowLayout l = ComputeLayout(in);
    EXPECT_NEAR(l.buttons.bottom(), s.h - 6, 1e-3);
    // Odd widths give halves, such as 107.5 for 675, so the layout is compared before any rounding
    // to pixels.
    EXPECT_NEAR(l.buttons.x(), (s.w - 460) / 2.0, 1e-4);
    EXPECT_EQ(l.close, QPoint(s.w - 24, 8));
    EXPECT_EQ(l.minimize, QPoint(s.w - 42, 8));
    // The title's right edge stays under the close button's.
    EXPECT_FLOAT_EQ(l.title.x() + in.titleWidth, s.w - 9);
    EXPECT_FLOAT_EQ(l.title.y(), 27);
    EXPECT_FLOAT_EQ(l.panel.x(), (s.w - 330) / 2.0f);
    EXPECT_FLOAT_EQ(l.panel.y(), s.h + 16);
    in.panelVisible = true;
    // Showing the panel lifts it by 105: in a window 900 high from 916 to 811.
    EXPECT_FLOAT_EQ(ComputeLayout(in).panel.y(), s.h + 16 - 105);
    // The band of tiles covers the whole width.
    ASSERT_FALSE(l.tileX.empty());
    EXPECT_LE(l.tileX.front(), 0);
    // Tiles are 40 wide, so the last one has to start no more than 40 before the right edge.
    EXPECT_GE(l.tileX.back() + 40, s.w);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowLayoutSizes,
                         ::testing::Values(Size{675, 556, 0}, Size{600, 250, 0},
                                           Size{668, 600, 100}, Size{1201, 900, 120},
                                           Size{481, 333, 0}));

TEST(WindowLayout, RoundingSendsHalvesToEven) {
    // Halves go to the even neighbour in both directions: 2.5 to 2, but 3.5 to 4. Rounding halves
    // away from zero would fail on 2.5 and -66.5.
    const std::pair<float, int> rows[] = {{-67.5f, -68}, {-66.5f, -66}, {33.75f, 34},
                                          {2.5f, 2},     {3.5f, 4},     {-0.4f, 0}};
    for (const auto& [v, want] : rows) {
        EXPECT_EQ(RoundHalfEven(v), want) << v;
    }
    // W = 675: the first tile at -67.5 taken to -68; the logo at 33.75 -> 34.
    const WindowLayout l = ComputeLayout(Input(675, 556));
    EXPECT_EQ(l.tileX.front(), -68);
    EXPECT_EQ(l.logo, QPoint(34, 5));
    // 18 tiles after -67.5 comes 652.5, which goes down to the even 652.
    EXPECT_EQ(l.tileX.back(), 652);
}

TEST(WindowLayout, NoHeightMeansNoLayout) {
    // The list share divides by the height, so a height of 0 has to be turned away before
    // ComputeLayout().
    EXPECT_FALSE(CanLayOut(Input(675, 0, 100)));
    EXPECT_TRUE(CanLayOut(Input(675, 1)));
    // A very small window gives empty, never negative, pixel sizes.
    EXPECT_EQ(ToPixels(ComputeLayout(Input(300, 100)).descPic).height(), 0);
}

struct Press {
    QPoint pos;
    FrameHit want;
};
class FramePresses : public ::testing::TestWithParam<Press> {};

TEST_P(FramePresses, EdgesResizeTheTitleBandMoves) {
    EXPECT_EQ(HitTestFrame(GetParam().pos, QSize(675, 591)), GetParam().want);
}

// The pairs sit on both sides of each limit: y 47 still moves and 48 does not, x 671 resizes and
// 670 does not. Edges win over the title band, as at (100, 2), and a corner gives both of its
// edges.
INSTANTIATE_TEST_SUITE_P(
    Presses, FramePresses,
    ::testing::Values(Press{{100, 47}, {FramePress::kMove, {}}},
                      Press{{100, 48}, {FramePress::kNone, {}}},
                      Press{{100, 10}, {FramePress::kMove, {}}},
                      Press{{100, 2}, {FramePress::kResize, Qt::TopEdge}},
                      Press{{0, 300}, {FramePress::kResize, Qt::LeftEdge}},
                      Press{{671, 300}, {FramePress::kResize, Qt::RightEdge}},
                      Press{{670, 300}, {FramePress::kNone, {}}},
                      Press{{674, 590}, {FramePress::kResize, Qt::RightEdge | Qt::BottomEdge}},
                      Press{{1, 1}, {FramePress::kResize, Qt::LeftEdge | Qt::TopEdge}}));

}  // namespace
}  // namespace skav::ui
