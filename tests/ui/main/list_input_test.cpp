// Presses, clicks, keys, hover and the wheel of the two lists.

#include <gtest/gtest.h>

#include <ostream>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "list_fixture.h"
#include "ui/main/list_style.h"

namespace skav::test {
namespace {

// Windows virtual-key numbers, not Qt::Key values. The tests hand them straight to OnKeyDown.
constexpr int kUp = 38;
constexpr int kDown = 40;
constexpr int kPageUp = 33;
constexpr int kPageDown = 34;
constexpr int kSpace = 32;
// The wheel delta sits in the high word of wParam, hence the factor 65536. A negative delta turns
// toward the user and scrolls down.
constexpr int kWheelTowardUser = -120 * 65536;
constexpr int kWheelAway = 120 * 65536;

// Categories T1, T2, ... with TypeIDs from 1. The mods all belong to the first, so the other
// categories are empty.
ModPack Numbered(int categories, int modsOfFirst = 0) {
    std::vector<CategorySpec> c;
    std::vector<ModSpec> m;
    for (int i = 1; i <= categories; ++i) {
        c.push_back({static_cast<std::int16_t>(i), "T" + std::to_string(i)});
    }
    for (int i = 1; i <= modsOfFirst; ++i) {
        m.push_back({1, "M" + std::to_string(i)});
    }
    return MakePack(c, m);
}

// Calls the message handler directly, past the hook. The target widget decides which list scrolls.
void Wheel(ui::MainLists& lists, QWidget* target, int wParam) {
    int msg = ui::kWmMouseWheel;
    int lParam = 0;
    bool cancel = false;
    lists.OnMessageCatched(target, msg, wParam, lParam, cancel);
    EXPECT_FALSE(cancel);
}

TEST_F(ListsTest, CategoryPressSelectsAndShowsTheCategory) {
    Open(MakePack({{1, "Autos"}, {2, "Waffen"}}, {{1, "Infernus"}, {2, "Deagle"}}));
    // Set by hand, so that the press has a mod selection to clear.
    S().selectedModPos = 1;
    S().selectedModIndex = 1;
    // Rows are 30 pixels high and RowY aims 12 pixels into one, so row 2 is pressed at y = 42. The
    // default x of 31 lies right of the tick column; the tests use x = 10 to hit it.
    PressType(2);
    EXPECT_EQ(S().selectedType, 2);
    EXPECT_EQ(S().selectedModPos, 0);
    EXPECT_EQ(S().selectedModIndex, 0);
    EXPECT_EQ(host.clicks, 1);
    EXPECT_EQ(host.description, "about Waffen");
    EXPECT_EQ(host.pictures.back(), "Waffen.png");
    EXPECT_FALSE(S().tickClick);
}

// A press below the last row is no choice: the category, its mod list and
// the selected mod stay, and the pane keeps its content.
TEST_F(ListsTest, PressBelowTheLastCategoryKeepsTheSelection) {
    Open(MakePack({{1, "Autos"}, {2, "Waffen"}}, {{1, "Infernus"}, {2, "Deagle"}}));
    PressType(2);
    PressMod(1);
    ASSERT_EQ(S().selectedModPos, 1);
    const std::string description = host.description;
    const std::size_t pictures = host.pictures.size();
    // Row 5 would be at y = 132, but two categories end at y = 59.
    PressType(5);
    EXPECT_EQ(S().selectedType, 2);
    EXPECT_EQ(S().selectedModPos, 1);
    EXPECT_EQ(host.description, description);
    EXPECT_EQ(host.pictures.size(), pictures);
    EXPECT_FALSE(S().tickClick);
}

TEST_F(ListsTest, SimulatedPressKeepsTheSelectedCategory) {
    Open(MakePack({{1, "Autos"}, {2, "Waffen"}}, {}));
    S().selectedType = 2;
    // y = 0 would be the first row, but with button 0 the position is ignored and the selected
    // category is applied again.
    Types().OnMouseDown(0, 0, 31, 0);
    EXPECT_EQ(S().selectedType, 2);
    EXPECT_EQ(host.description, "about Waffen");
    lists->SelectTopCategory();
    EXPECT_EQ(S().selectedType, 1);
}

// SelState before and after the click, where 0 means no mod ticked, 1 all and 2 some. A partly
// ticked category becomes fully ticked, not empty.
struct TickRow {
    std::int16_t before;
    std::int16_t after;
    bool modsSelected;
};

void PrintTo(const TickRow& r, std::ostream* os) {
    *os << "SelState " << r.before;
}

class CategoryTick : public ListsTest, public ::testing::WithParamInterface<TickRow> {};

// A press in the tick column of an unselected category selects it; its click
// then sets the ticks of all its mods.
TEST_P(CategoryTick, PressInTickColumnThenClickFlipsAllItsMods) {
    // The mods of the two categories are mixed: entries 0 and 2 belong to "Waffen" and have to
    // change, entry 1 belongs to "Autos" and has to stay.
    Open(MakePack({{1, "Autos"}, {2, "Waffen"}}, {{2, "Deagle"}, {1, "Infernus"}, {2, "MP5"}}));
    pack.Categories[1].SelState = GetParam().before;
    PressType(2, 10);
    EXPECT_EQ(S().selectedType, 2);
    EXPECT_EQ(host.description, "about Waffen");
    EXPECT_TRUE(S().tickClick);
    // Ticking takes two events. The press only sets tickClick; the click acts on it and clears it,
    // so a second click without a press would change nothing.
    Types().OnClick();
    EXPECT_FALSE(S().tickClick);
    EXPECT_EQ(pack.Categories[1].SelState, GetParam().after);
    EXPECT_EQ(pack.Mods[0].Selected, GetParam().modsSelected);
    EXPECT_EQ(pack.Mods[2].Selected, GetParam().modsSelected);
    EXPECT_TRUE(pack.Mods[1].Selected);
    EXPECT_EQ(pack.Categories[0].SelState, 1);
}

INSTANTIATE_TEST_SUITE_P(States, CategoryTick,
                         ::testing::Values(TickRow{1, 0, false}, TickRow{2, 1, true},
                                           TickRow{0, 1, true}));

TEST_F(ListsTest, ClickOutsideTheTickColumnChangesNoTick) {
    Open(MakePack({{1, "Autos"}}, {{1, "Infernus"}}));
    PressType(1);
    // The press was outside the tick column, so tickClick is off and the click has nothing to do.
    // Ticks start as set, with SelState 1.
    Types().OnClick();
    PressMod(1);
    Mods().OnClick();
    EXPECT_TRUE(pack.Mods[0].Selected);
    EXPECT_EQ(pack.Categories[0].SelState, 1);
}

TEST_F(ListsTest, TickingModsUpdatesTheCategoryMark) {
    Open(MakePack({{1, "Autos"}}, {{1, "Infernus"}, {1, "Cheetah"}}));
    PressType(1);
    // A press in the tick column also selects the mod, which is why its readme is shown after the
    // first call.
    const auto tick = [this](int row) {
        PressMod(row, 10);
        Mods().OnClick();
    };
    // Both mods start ticked. Clearing the first gives the mark 2, clearing the second gives 0,
    // and setting both again gives 1.
    tick(1);
    EXPECT_FALSE(pack.Mods[0].Selected);
    EXPECT_EQ(pack.Categories[0].SelState, 2);
    EXPECT_EQ(host.description, "readme Infernus");
    tick(2);
    EXPECT_EQ(pack.Categories[0].SelState, 0);
    tick(1);
    tick(2);
    EXPECT_EQ(pack.Categories[0].SelState, 1);
}

TEST_F(ListsTest, SetTypeSelectionUpdatesOnlyTheFirstCategoryOfTheTypeId) {
    Open(MakePack({{1, "Autos"}, {1, "Auch Autos"}}, {{1, "Infernus"}, {1, "Cheetah"}}));
    PressType(2);
    EXPECT_EQ(Mods().ModIndexAt(2), 2);  // both list the same mods
    PressMod(1, 10);
    Mods().OnClick();
    // The mark is written to the first category with this TypeID, although the press was made in
    // the second. That one keeps its 1.
    EXPECT_EQ(pack.Categories[0].SelState, 2);
    EXPECT_EQ(pack.Categories[1].SelState, 1);
}

TEST_F(ListsTest, ModOfNoCategoryIsNeverListedAndStaysSelected) {
    Open(MakePack({{1, "Autos"}}, {{9, "Waise"}, {1, "Infernus"}}));
    PressType(1, 10);
    Types().OnClick();
    // ModIndexAt takes a row and gives a catalogue index, both counted from 1, with 0 for a row
    // that does not exist. "Infernus" is second in the catalogue but first in the list.
    EXPECT_EQ(Mods().ModIndexAt(1), 2);
    EXPECT_EQ(Mods().ModIndexAt(2), 0);
    EXPECT_FALSE(pack.Mods[1].Selected);
    EXPECT_TRUE(pack.Mods[0].Selected);
}

// `start` and `expected` are category rows counted from 1; 0 means none is selected.
struct KeyRow {
    int categories;
    int start;
    int key;
    int expected;
};

void PrintTo(const KeyRow& r, std::ostream* os) {
    *os << "key " << r.key << " at " << r.start << " of " << r.categories;
}

class CategoryKeys : public ListsTest, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(CategoryKeys, StepThenReapplyTheSelectedCategory) {
    const KeyRow& row = GetParam();
    Open(Numbered(row.categories, 3));
    S().selectedType = row.start;
    // A mod is selected beforehand to show that the category is applied again even when the key
    // does not move it, as with Up on the first row.
    S().selectedModPos = 2;
    S().selectedModIndex = 2;
    Types().OnKeyDown(row.key, 0);
    EXPECT_EQ(S().selectedType, row.expected);
    // With no category selected there is nothing to apply, so there is nothing more to check.
    if (row.expected != 0) {
        EXPECT_EQ(S().selectedModPos, 0);
        EXPECT_EQ(S().selectedModIndex, 0);
        EXPECT_EQ(host.description, "about T" + std::to_string(row.expected));
        EXPECT_GE(host.clicks, 1);
    }
}

// A page is six rows: 1 goes to 7, 9 stops at the last row 10, and 8 goes back to 2. From no
// selection Down takes the first row, while Up stays at none. Key 65 moves nothing.
INSTANTIATE_TEST_SUITE_P(Keys, CategoryKeys,
                         ::testing::Values(KeyRow{3, 1, kUp, 1}, KeyRow{3, 3, kDown, 3},
                                           KeyRow{3, 2, kDown, 3}, KeyRow{3, 0, kDown, 1},
                                           KeyRow{3, 0, kUp, 0}, KeyRow{10, 1, kPageDown, 7},
                                           KeyRow{10, 9, kPageDown, 10}, KeyRow{10, 8, kPageUp, 2},
                                           KeyRow{3, 2, 65, 2}));

TEST_F(ListsTest, SpaceInTheCategoryListTogglesItsTicks) {
    Open(Numbered(2, 2));
    PressType(1);
    Types().OnKeyDown(kSpace, 0);
    EXPECT_EQ(pack.Categories[0].SelState, 0);
    EXPECT_FALSE(pack.Mods[0].Selected);
    // The space key toggles at once and must not leave a pending tick press, or the next click
    // would toggle again.
    EXPECT_FALSE(S().tickClick);
}

TEST_F(ListsTest, PageKeysScrollTheCategoryIntoViewAndPaintOnce) {
    Open(Numbered(20), 200);
    PressType(1);
    Types().OnKeyDown(kPageDown, 0);
    EXPECT_EQ(S().selectedType, 7);
    // Row 7 ends at 7 * 30 = 210 in a list 200 high, so the offset is -10: just enough to show the
    // whole row.
    EXPECT_EQ(S().typeOffset, 200 - 7 * 30);
    // Painting has to be enabled again once the key is handled, or later changes would not be
    // drawn.
    EXPECT_TRUE(S().drawLists);
}

// Category "A" holds eight mods interleaved with mods of "B" in the catalogue.
ModPack Interleaved() {
    std::vector<ModSpec> mods;
    for (int i = 1; i <= 8; ++i) {
        mods.push_back({1, "A" + std::to_string(i)});
        mods.push_back({2, "B" + std::to_string(i)});
    }
    return MakePack({{1, "A"}, {2, "B"}}, mods);
}

struct ModKeyRow {
    int start;
    int key;
    int expected;
};

void PrintTo(const ModKeyRow& r, std::ostream* os) {
    *os << "key " << r.key << " at " << r.start;
}

class ModKeys : public ListsTest, public ::testing::WithParamInterface<ModKeyRow> {};

TEST_P(ModKeys, StepThroughTheCategoryInCatalogueOrder) {
    const ModKeyRow& row = GetParam();
    // 120 pixels show four of the eight mods, so longer moves have to scroll.
    Open(Interleaved(), 120);
    PressType(1);
    if (row.start > 0) {
        // Position in the list and index in the catalogue describe the same mod and have to be set
        // together.
        S().selectedModPos = row.start;
        S().selectedModIndex = Mods().ModIndexAt(row.start);
    }
    Mods().OnKeyDown(row.key, 0);
    EXPECT_EQ(S().selectedModPos, row.expected);
    // With no mod selected the keys do nothing here, unlike in the category list, where Down picks
    // the first row. The pane keeps the category's text.
    if (row.expected == 0) {
        EXPECT_EQ(host.description, "about A");
        return;
    }
    // Mods of "A" and "B" alternate in the catalogue, so mod n of "A" has the index 2n - 1: the
    // fourth is number 7.
    EXPECT_EQ(S().selectedModIndex, 2 * row.expected - 1);
    EXPECT_EQ(host.description, "readme A" + std::to_string(row.expected));
    // The selected row is fully visible.
    EXPECT_GE((row.expected - 1) * 30 + S().modOffset, 0);
    EXPECT_LE(row.expected * 30 + S().modOffset, 120);
}

INSTANTIATE_TEST_SUITE_P(Keys, ModKeys,
                         ::testing::Values(ModKeyRow{8, kDown, 8}, ModKeyRow{1, kUp, 1},
                                           ModKeyRow{3, kDown, 4}, ModKeyRow{4, kUp, 3},
                                           ModKeyRow{0, kDown, 0}, ModKeyRow{0, kPageDown, 0},
                                           ModKeyRow{1, kPageDown, 7}, ModKeyRow{5, kPageDown, 8},
                                           ModKeyRow{8, kPageUp, 2}));

TEST_F(ListsTest, ShiftArrowsMoveTheHighlightWithoutClickOrDescription) {
    Open(Interleaved());
    PressType(1);
    PressMod(2);
    const int clicks = host.clicks;
    // The second argument is the shift state, with 1 for Shift held. The highlight moves on to A3,
    // while the pane still shows A2.
    Mods().OnKeyDown(kDown, 1);
    EXPECT_EQ(S().selectedModPos, 3);
    EXPECT_EQ(S().selectedModIndex, 5);
    EXPECT_EQ(host.clicks, clicks);
    EXPECT_EQ(host.description, "readme A2");
    // Going back without Shift lands on A2, whose text is already shown. Only the extra click
    // proves that the mod was applied again.
    Mods().OnKeyDown(kUp, 0);
    EXPECT_EQ(host.clicks, clicks + 1);
    EXPECT_EQ(host.description, "readme A2");
}

TEST_F(ListsTest, SpaceInTheModListTogglesTheModAndTheCategoryMark) {
    Open(Interleaved());
    PressType(1);
    PressMod(3);
    Mods().OnKeyDown(kSpace, 0);
    // The third mod of "A" is number 5 in the catalogue and so element 4 of the vector.
    EXPECT_FALSE(pack.Mods[4].Selected);
    EXPECT_EQ(pack.Categories[0].SelState, 2);
    EXPECT_EQ(pack.Categories[1].SelState, 1);
}

TEST_F(ListsTest, WheelStepOfSevenCategoriesInTwoHundredPixelsLandsOnMax) {
    Open(Numbered(7), 200);
    // Seven rows need 210 pixels and the list has 200, so Max is 200 - 210 = -10. A full step of
    // 30 has to stop there, and the way back has to stop at 0.
    ASSERT_EQ(lists->scrModTypeList()->Max(), -10);
    Wheel(*lists, &Types(), kWheelTowardUser);
    EXPECT_EQ(S().typeOffset, -10);
    Wheel(*lists, &Types(), kWheelTowardUser);
    EXPECT_EQ(S().typeOffset, -10);
    Wheel(*lists, &Types(), kWheelAway);
    EXPECT_EQ(S().typeOffset, 0);
}

TEST_F(ListsTest, DownAfterWheelingTheSelectionAwayScrollsTheNextModIntoView) {
    Open(Numbered(1, 10), 200);
    PressType(1);
    PressMod(1);
    // Three steps of 30 give -90, still within the limit of 200 - 300 = -100. The selected first
    // mod is then out of view.
    for (int i = 0; i < 3; ++i) {
        Wheel(*lists, &Mods(), kWheelTowardUser);
    }
    EXPECT_EQ(S().modOffset, -90);
    EXPECT_EQ(S().typeOffset, 0);
    Mods().OnKeyDown(kDown, 0);
    EXPECT_EQ(S().selectedModPos, 2);
    // The next mod follows from the selection, not from what is visible. Row 2 starts at 30, so
    // the offset -30 puts it at the top edge.
    EXPECT_EQ(S().modOffset, -30);
    EXPECT_EQ(host.description, "readme M2");
}

TEST_F(ListsTest, HoverFollowsThePointerAndRepaintsOnlyOnRowChange) {
    Open(Numbered(3, 3));
    PressType(1);
    // y = 40 lies in row 2, which spans 30 to 59. Hovering also moves the wheel hook and the focus
    // to this list.
    Types().OnMouseMove(0, 0, 50, 40, true);
    EXPECT_EQ(S().hoverType, 2);
    EXPECT_EQ(lists->clsListMouseWheel().HookedWindow(), &Types());
    EXPECT_EQ(window->focusWidget(), &Types());
    // A strip near the right edge and inside the row, clear of the short caption, so only the
    // background is measured.
    EXPECT_TRUE(AllColor(Types().Buffer(), QRect(185, 31, 10, 28), ui::kHoverBackground));

    // Same row: no repaint.
    Types().Clear();
    // y = 50 is still row 2. The buffer was cleared just before, so a repaint would show up as any
    // colour other than the list background.
    Types().OnMouseMove(0, 0, 60, 50, true);
    EXPECT_TRUE(AllColor(Types().Buffer(), QRect(0, 0, 200, 90), ui::kListBackground));

    // The last argument tells whether the pointer is inside; false clears the hovered row.
    Types().OnMouseMove(0, 0, -1, -1, false);
    EXPECT_EQ(S().hoverType, 0);
    Mods().OnMouseMove(0, 0, 50, 10, true);
    EXPECT_EQ(S().hoverModPos, 1);
    EXPECT_EQ(lists->clsListMouseWheel().HookedWindow(), &Mods());
    EXPECT_EQ(window->focusWidget(), &Mods());
}

// A real wheel event reaches the handler through the hook on the hovered list.
TEST_F(ListsTest, WheelEventOverTheHoveredListScrollsOneRow) {
    Open(Numbered(20), 200);
    // Hovering installs the hook on this list. It has to come first, or the wheel event would not
    // reach the handler.
    Types().OnMouseMove(0, 0, 50, 10, true);
    const auto turn = [this](int delta) {
        QWheelEvent event(QPointF(50, 10), Types().mapToGlobal(QPointF(50, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Types(), &event);
    };
    turn(-120);
    EXPECT_EQ(S().typeOffset, -30);
    turn(-360);  // one row per message, whatever the delta
    EXPECT_EQ(S().typeOffset, -60);
    turn(120);
    EXPECT_EQ(S().typeOffset, -30);
}

TEST_F(ListsTest, GettingTheFocusClearsTheTickPress) {
    Open(Numbered(2, 1));
    PressType(1, 10);
    ASSERT_TRUE(S().tickClick);
    // The pending tick press is shared by both lists, so focus on the mod list also cancels the
    // one made in the category list. The click that follows leaves the mark at 1.
    Mods().OnGotFocus();
    Types().OnClick();
    EXPECT_EQ(pack.Categories[0].SelState, 1);
}

// The same through Qt's own events: a left click in the tick column and a key.
TEST_F(ListsTest, MouseAndKeyEventsReachTheHandlers) {
    Open(Numbered(3, 2));
    window->resize(420, 300);
    window->show();
    // x = 10 is in the tick column and y = 35 in row 2. QTest sends press and release, so both the
    // selection and the tick change.
    QTest::mouseClick(&Types(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 35));
    EXPECT_EQ(S().selectedType, 2);
    EXPECT_EQ(pack.Categories[1].SelState, 0);
    QTest::mouseClick(&Types(), Qt::RightButton, Qt::NoModifier, QPoint(40, 5));
    EXPECT_EQ(S().selectedType, 2);  // only the left button moves the selection
    EXPECT_EQ(pack.Categories[0].SelState, 1);
    // The Qt key has to be translated to the number OnKeyDown expects; Up then goes from row 2 to
    // row 1.
    QTest::keyClick(&Types(), Qt::Key_Up);
    EXPECT_EQ(S().selectedType, 1);
}

}  // namespace
}  // namespace skav::test
