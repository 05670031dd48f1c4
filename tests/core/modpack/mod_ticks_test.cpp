#include "core/modpack/mod_ticks.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/error.h"

namespace skav {
namespace {

// A pack whose mods have the given {TypeID, ticked} pairs, with one category
// per TypeID 1..3 (a second category with TypeID 1 at the end).
ModPack PackOf(std::vector<std::pair<std::int16_t, bool>> mods) {
    ModPack pack;
    for (const auto& [typeId, ticked] : mods) {
        ModEntry mod;
        mod.TypeID = typeId;
        mod.Selected = ticked;
        pack.Mods.push_back(mod);
    }
    for (const std::int16_t typeId : {1, 2, 3, 1}) {
        ModCategory category;
        category.TypeID = typeId;
        category.SelState = 7;  // a value no recount produces
        pack.Categories.push_back(category);
    }
    return pack;
}

struct TickCase {
    const char* what;
    std::vector<std::pair<std::int16_t, bool>> mods;
    std::int16_t expected;  // for TypeID 1
};

TEST(ModTicks, CountTickStateSumsUpTheCategorysMods) {
    const TickCase cases[] = {
        {"all ticked", {{1, true}, {2, false}, {1, true}}, 1},
        {"some ticked", {{1, true}, {1, false}, {2, true}}, 2},
        {"none ticked", {{1, false}, {2, true}, {1, false}}, 0},
        {"no mods of its own", {{2, true}, {3, true}}, 0},
        {"one ticked mod", {{1, true}}, 1},
    };
    for (const TickCase& c : cases) {
        EXPECT_EQ(CountTickState(PackOf(c.mods), 1), c.expected) << c.what;
    }
}

TEST(ModTicks, RecountChangesOnlyTheFirstCategoryWithTheTypeId) {
    ModPack pack = PackOf({{1, true}, {1, false}, {2, true}});
    RecountCategoryTicks(pack, 1);
    EXPECT_EQ(pack.Categories[0].SelState, 2);
    EXPECT_EQ(pack.Categories[1].SelState, 7);
    EXPECT_EQ(pack.Categories[3].SelState, 7);

    RecountCategoryTicks(pack, 9);  // no such category: nothing changes
    EXPECT_EQ(pack.Categories[1].SelState, 7);
}

TEST(ModTicks, ToggleTicksAllUnlessAllAreTicked) {
    ModPack pack = PackOf({{1, true}, {2, false}, {1, false}});
    pack.Categories[0].SelState = 2;
    ToggleCategoryTicks(pack, 1);  // partly ticked: all become ticked
    EXPECT_EQ(pack.Categories[0].SelState, 1);
    EXPECT_TRUE(pack.Mods[0].Selected);
    EXPECT_TRUE(pack.Mods[2].Selected);
    EXPECT_FALSE(pack.Mods[1].Selected);  // another category's mod

    ToggleCategoryTicks(pack, 1);  // fully ticked: all untick
    EXPECT_EQ(pack.Categories[0].SelState, 0);
    EXPECT_FALSE(pack.Mods[0].Selected);
    EXPECT_FALSE(pack.Mods[2].Selected);
    EXPECT_EQ(CountTickState(pack, 1), 0);

    EXPECT_THROW(ToggleCategoryTicks(pack, 5), Error);
}

}  // namespace
}  // namespace skav
