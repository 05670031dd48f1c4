// What the two lists paint: row backgrounds, title colours, tick marks, the
// empty-list message and the scroll bar's Max.

#include <gtest/gtest.h>

#include <ostream>

#include "list_fixture.h"
#include "ui/main/list_style.h"

namespace skav::test {
namespace {

using ui::OleColor;

// Areas of row k: the right end of the row (no text there), the title, the tick.
QRect BackgroundArea(int k, int offset = 0) {
    return QRect(185, (k - 1) * 30 + offset + 1, 10, 28);
}
QRect TitleArea(int k, int titleTop) {
    return QRect(30, (k - 1) * 30 + titleTop, 150, 14);
}
QRect TickArea(int k) {
    return QRect(5, (k - 1) * 30 + 5, 24, 24);
}

TEST(ListStyle, ColoursMatchTheirDerivations) {
    EXPECT_EQ(ui::CalcMiddleColor(0xC5B8B3, 0xFFFFFF, 50), ui::kHoverBackground);
    EXPECT_EQ(ui::CalcMiddleColor(0xA48F88, 0x5C5248, 25), ui::kSelectedHoverBackground);
    EXPECT_EQ(ui::CalcMiddleColor(0x5C5248, 0x000000, 50), ui::kDarkText);
}

TEST(ListStyle, RowUnderPointerCountsFromTheOffset) {
    EXPECT_EQ(ui::RowAt(0, 0), 1);
    EXPECT_EQ(ui::RowAt(29, 0), 1);
    EXPECT_EQ(ui::RowAt(30, 0), 2);
    EXPECT_EQ(ui::RowAt(0, -45), 2);
    EXPECT_EQ(ui::RowAt(-1, 0), 0);
}

struct LookRow {
    int selected;
    int hovered;
    OleColor background;
    OleColor typeTitle;
    OleColor modTitle;
};

void PrintTo(const LookRow& r, std::ostream* os) {
    *os << "selected " << r.selected << ", hovered " << r.hovered;
}

class RowLooks : public ListsTest, public ::testing::WithParamInterface<LookRow> {};

// Row 2 of both lists in each look; both lists share the titles' colours but
// place the title 2 pixels lower in the mod list.
TEST_P(RowLooks, PaintBackgroundAndTitleOfTheLook) {
    const LookRow& row = GetParam();
    // Categories of one TypeID all list the same mods.
    Open(MakePack({{1, "Autos"}, {1, "Wagen"}, {1, "Karren"}},
                  {{1, "Infernus"}, {1, "Cheetah"}, {1, "Banshee"}}));
    S().selectedType = row.selected == 2 ? 2 : 1;
    S().hoverType = row.hovered;
    S().selectedModPos = row.selected;
    S().hoverModPos = row.hovered;
    lists->RedrawLists(true);

    const QImage& types = Types().Buffer();
    const QImage& mods = Mods().Buffer();
    EXPECT_TRUE(AllColor(types, BackgroundArea(2), row.background));
    EXPECT_TRUE(AllColor(mods, BackgroundArea(2), row.background));
    EXPECT_TRUE(HasColor(types, TitleArea(2, 0), row.typeTitle));
    EXPECT_TRUE(HasColor(mods, TitleArea(2, 2), row.modTitle));
    // The other rows keep the normal look.
    EXPECT_TRUE(AllColor(types, BackgroundArea(3), ui::kListBackground));
    EXPECT_TRUE(AllColor(mods, BackgroundArea(3), ui::kListBackground));
}

INSTANTIATE_TEST_SUITE_P(
    Looks, RowLooks,
    ::testing::Values(LookRow{0, 0, ui::kListBackground, ui::kDarkText, ui::kDarkText},
                      LookRow{2, 0, ui::kSelectedBackground, ui::kWhite, ui::kWhite},
                      LookRow{0, 2, ui::kHoverBackground, ui::kHoverTitle, ui::kHoverTitle},
                      LookRow{2, 2, ui::kSelectedHoverBackground, ui::kWhite, ui::kWhite}));

TEST_F(ListsTest, CategoryTickShowsFullFadedOrNoMark) {
    Open(MakePack({{1, "Alle"}, {2, "Einige"}, {3, "Keine"}}, {}));
    pack.Categories[0].SelState = 1;
    pack.Categories[1].SelState = 2;
    pack.Categories[2].SelState = 0;
    lists->DrawTypeList();
    const QImage& image = Types().Buffer();
    const ui::RowColors normal = ui::TypeRowColors(ui::RowLook::kNormal);
    const OleColor faded = ui::FadedTickColor(normal);

    EXPECT_TRUE(HasColor(image, TickArea(1), normal.tick));
    EXPECT_TRUE(HasColor(image, TickArea(2), faded));
    EXPECT_FALSE(HasColor(image, TickArea(2), normal.tick));
    EXPECT_TRUE(AllColor(image, TickArea(3), ui::kListBackground));
}

TEST_F(ListsTest, ModTickFollowsSelectedAndSecondLineIsDark) {
    Open(MakePack({{1, "Autos"}, {2, "Leer"}}, {{1, "Infernus"}, {1, "Cheetah"}}));
    pack.Mods[1].Selected = false;
    PressType(1);
    const QImage& image = Mods().Buffer();
    EXPECT_TRUE(HasColor(image, TickArea(1), ui::kDarkText));
    EXPECT_TRUE(AllColor(image, TickArea(2), ui::kListBackground));
    EXPECT_TRUE(HasColor(image, QRect(30, 15, 150, 12), ui::kDarkText));
    // The normal category row mutes its second line.
    EXPECT_TRUE(HasColor(Types().Buffer(), QRect(30, 45, 150, 12), ui::kMutedText));
}

TEST_F(ListsTest, EmptyCategoryShowsTheMessageAndKeepsItsFullMark) {
    Open(MakePack({{1, "Leer"}, {2, "Autos"}}, {{2, "Infernus"}}));
    PressType(2);
    ASSERT_FALSE(AllColor(Mods().Buffer(), QRect(15, 10, 100, 10), ui::kListBackground));
    PressType(1);
    const QImage& image = Mods().Buffer();
    EXPECT_TRUE(HasColor(image, QRect(15, 10, 200 - 15, 12), ui::kMutedText));
    EXPECT_TRUE(AllColor(image, QRect(0, 40, 200, 100), ui::kListBackground));
    EXPECT_TRUE(HasColor(Types().Buffer(), TickArea(1), ui::kWhite));  // selected look, full mark
}

// Smoothed text: some pixel of `area` clearly darker than the list's background.
bool HasInk(const QImage& image, const QRect& area) {
    const int back = qGray(ui::ToQColor(ui::kListBackground).rgb());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < back - 40) {
                return true;
            }
        }
    }
    return false;
}

// Without any category no pack is open: the mod list says how to open one
// instead of reporting an empty category.
TEST_F(ListsTest, WithoutCategoriesTheModListTellsHowToOpenAPack) {
    Open(MakePack({}, {}));
    const int line = static_cast<int>(ui::TextSize(ui::Fonts().secondLine, "X").height());
    for (const char* step : {"opened", "redrawn after a resize"}) {
        const QImage& image = Mods().Buffer();
        ASSERT_EQ(image.size(), Mods().size()) << step;
        // Three lines of muted text from y = 10, then the plain background.
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(HasInk(image, QRect(15, 10 + k * line, 185, line)))
                << step << ", line " << k + 1;
        }
        EXPECT_TRUE(AllColor(image, QRect(0, 12 + 3 * line, 200, 100), ui::kListBackground))
            << step;
        lists->RedrawLists(false);
        Mods().resize(200, 250);
        lists->DrawModList();
    }
}

struct MaxRow {
    int rows;
    int height;
    int max;
};

void PrintTo(const MaxRow& r, std::ostream* os) {
    *os << r.rows << " rows in " << r.height << " px";
}

class ListMaxRule : public ListsTest, public ::testing::WithParamInterface<MaxRow> {};

TEST_P(ListMaxRule, BarShowsExactlyWhenRowsPassTheBottom) {
    const MaxRow& row = GetParam();
    std::vector<CategorySpec> categories;
    std::vector<ModSpec> mods;
    for (int i = 1; i <= row.rows; ++i) {
        categories.push_back({static_cast<std::int16_t>(i), "Typ" + std::to_string(i)});
        mods.push_back({1, "Mod" + std::to_string(i)});
    }
    Open(MakePack(categories, mods), row.height);
    PressType(1);

    for (ui::ListScrollBar* bar : {lists->scrModTypeList(), lists->scrModList()}) {
        EXPECT_EQ(bar->Max(), row.max);
        EXPECT_EQ(bar->Min(), 0);
        EXPECT_EQ(bar->Shown(), row.max != 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, ListMaxRule,
                         ::testing::Values(MaxRow{7, 210, 0}, MaxRow{7, 209, -1},
                                           MaxRow{7, 200, -10}, MaxRow{1, 10, -20},
                                           MaxRow{1, 30, 0}));

TEST_F(ListsTest, ShorterListMovesTheOffsetOntoTheNewMax) {
    std::vector<CategorySpec> categories;
    for (int i = 1; i <= 7; ++i) {
        categories.push_back({static_cast<std::int16_t>(i), "Typ" + std::to_string(i)});
    }
    Open(MakePack(categories, {}), 200);
    ASSERT_TRUE(lists->scrModTypeList()->SetValue(-10));
    EXPECT_EQ(S().typeOffset, -10);
    Types().resize(200, 205);
    lists->DrawTypeList();
    EXPECT_EQ(lists->scrModTypeList()->Max(), -5);
    EXPECT_EQ(S().typeOffset, -5);
    // Row 1 now starts 5 pixels above the top.
    EXPECT_TRUE(AllColor(Types().Buffer(), BackgroundArea(2, -5), ui::kListBackground));
}

TEST_F(ListsTest, NothingIsPaintedBeforeRedrawLists) {
    Open(MakePack({{1, "Autos"}}, {{1, "Infernus"}}));
    S().selectedType = 1;
    lists->RedrawLists(false);
    Types().Clear();
    lists->DrawTypeList();
    lists->DrawModList();
    EXPECT_TRUE(AllColor(Types().Buffer(), QRect(0, 0, 200, 30), ui::kListBackground));
    lists->RedrawLists(true);
    EXPECT_TRUE(AllColor(Types().Buffer(), BackgroundArea(1), ui::kSelectedBackground));
    EXPECT_TRUE(HasColor(Mods().Buffer(), TickArea(1), ui::kDarkText));
}

}  // namespace
}  // namespace skav::test
