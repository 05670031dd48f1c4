#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "ui/main/scroll_model.h"

namespace skav::ui {
namespace {

struct AssignRow {
    int max;
    int value;
    bool accepted;
};

void PrintTo(const AssignRow& r, std::ostream* os) {
    *os << "value " << r.value << " with Max " << r.max;
}

class ScrollAssign : public ::testing::TestWithParam<AssignRow> {};

TEST_P(ScrollAssign, ValuesOutsideMaxToZeroFail) {
    ScrollModel model;
    model.SetMax(GetParam().max);
    EXPECT_EQ(model.SetValue(GetParam().value), GetParam().accepted);
    EXPECT_EQ(model.Value(), GetParam().accepted ? GetParam().value : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScrollAssign,
                         ::testing::Values(AssignRow{-10, -10, true}, AssignRow{-10, -40, false},
                                           AssignRow{-10, 20, false}, AssignRow{0, -30, false},
                                           AssignRow{-100, -30, true}, AssignRow{0, 0, true}));

TEST(ScrollModel, NewMaxMovesAValueOutsideTheRangeOntoIt) {
    ScrollModel model;
    model.SetMax(-100);
    ASSERT_TRUE(model.SetValue(-90));
    EXPECT_FALSE(model.SetMax(-95));
    EXPECT_EQ(model.Value(), -90);
    EXPECT_TRUE(model.SetMax(-40));
    EXPECT_EQ(model.Value(), -40);
}

TEST(ListScrollBar, ShowsTheModelWithTheSignFlipped) {
    ListScrollBar bar;
    std::vector<int> changes;
    bar.Change = [&](int value) { changes.push_back(value); };
    bar.SetMax(-100);
    ASSERT_TRUE(bar.SetValue(-40));
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.value(), 40);
    EXPECT_EQ(bar.singleStep(), 30);
    EXPECT_EQ(bar.pageStep(), 30);

    bar.setValue(70);  // the user drags the thumb down
    EXPECT_EQ(bar.Value(), -70);
    bar.SetMax(-20);  // the list became shorter
    EXPECT_EQ(bar.Value(), -20);
    EXPECT_EQ(bar.value(), 20);
    EXPECT_FALSE(bar.SetValue(-50));
    EXPECT_EQ(changes, (std::vector<int>{-40, -70, -20}));
}

}  // namespace
}  // namespace skav::ui
