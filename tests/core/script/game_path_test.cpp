#include "core/script/game_path.h"

#include <gtest/gtest.h>

namespace skav {
namespace {

struct PathCase {
    const char* path;
    const char* expected;
};

TEST(GamePathTest, ResolvesAgainstTheGameFolder) {
    const char* const game = "C:\\Spiele\\GTA";
    const PathCase cases[] = {
        {"data\\gta.dat", "C:\\Spiele\\GTA\\data\\gta.dat"},
        {"\\data\\gta.dat", "C:\\Spiele\\GTA\\data\\gta.dat"},
        {"data\\\\models\\\\gta3.img", "C:\\Spiele\\GTA\\data\\models\\gta3.img"},
        {"a\\\\\\b", "C:\\Spiele\\GTA\\a\\\\b"},  // three backslashes: one pair, one left
        {"", "C:\\Spiele\\GTA\\"},
        {"models", "C:\\Spiele\\GTA\\models"},  // no trailing backslash added
        {"a:b", "C:\\Spiele\\GTA\\a:b"},        // a colon alone is no drive
        {"C:/x", "C:\\Spiele\\GTA\\C:/x"},
        // Drive paths come back exactly as written.
        {"D:\\mods\\x.txt", "D:\\mods\\x.txt"},
        {"D:\\\\mods", "D:\\\\mods"},
        {"C:", "C:"},
        {"x\\y:\\z", "x\\y:\\z"},
        {"C:\\\\", "C:\\\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveGamePath(c.path, game), c.expected) << c.path;
    }
}

TEST(GamePathTest, GameFolderWithTrailingBackslash) {
    EXPECT_EQ(ResolveGamePath("data", "C:\\"), "C:\\data");
    // Three backslashes meet: one pair collapses, one stays (harmless to the
    // native mapping, which drops empty components).
    EXPECT_EQ(ResolveGamePath("\\data", "C:\\GTA\\"), "C:\\GTA\\\\data");
}

TEST(GamePathTest, CollapseTakesNonOverlappingPairs) {
    const PathCase cases[] = {
        {"", ""},           {"\\", "\\"},         {"\\\\", "\\"},
        {"\\\\\\", "\\\\"}, {"\\\\\\\\", "\\\\"}, {"a\\\\b\\c", "a\\b\\c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CollapseDoubledBackslashes(c.path), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace skav
