/*
 * Runs Settings against real ini files and checks the window position helpers on plain values.
 * Tests that touch a file make their own TempDir and build Settings from its path, so no values
 * pass between them. What Settings writes is compared as raw bytes, so key order and CRLF line
 * ends count.
 */
#include "core/config/settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace skav {

// Found by gtest through the type's namespace.
void PrintTo(const WindowRect& r, std::ostream* os) {
    *os << FormatPosition(r);
}

namespace {

TEST(SettingsTest, MissingFileGivesDefaults) {
    test::TempDir dir;
    const Settings s = Settings::InAppFolder(dir.path());
    EXPECT_EQ(s.File(), dir / "skav.ini");
    EXPECT_EQ(s.InstallDir(), "");
    EXPECT_EQ(s.PlayMusic(), "1");
    // With nothing stored, the position comes from the screen size: (1920 - 675) / 2 = 622.5 gives
    // 622, and (1080 - 591) / 2 = 244.5 gives 244.
    EXPECT_EQ(s.Position(1920, 1080), "622,244,675,591");
    EXPECT_EQ(s.Get("ChatPort", "6667"), "6667");
    EXPECT_FALSE(std::filesystem::exists(s.File()));
}

TEST(SettingsTest, ValuesLoseSurroundingBlanksAndQuotes) {
    test::TempDir dir;
    test::WriteFile(dir / "skav.ini",
                    "[Settings]\r\nSA_InstallDir =  \"C:\\Spiele\\GTA San Andreas\"  \r\n"
                    "PlayMusic= 0 \r\nPosition=' 10,20,700,600'\r\n");
    const Settings s = Settings::InAppFolder(dir.path());
    EXPECT_EQ(s.InstallDir(), "C:\\Spiele\\GTA San Andreas");
    EXPECT_EQ(s.PlayMusic(), "0");
    // Only blanks outside the quotes go; the one inside stays. The stored text wins, so the screen
    // size has no effect here.
    EXPECT_EQ(s.Position(800, 600), " 10,20,700,600");
}

TEST(SettingsTest, WritesAtOnceAndReadsTheFileEveryTime) {
    test::TempDir dir;
    Settings s = Settings::InAppFolder(dir.path());
    ASSERT_TRUE(s.SetPlayMusic(0));
    ASSERT_TRUE(s.SetInstallDir("D:\\GTA"));
    ASSERT_TRUE(s.SetPosition(WindowRect{-5, 3, 800, 640}));
    EXPECT_EQ(test::ReadFile(s.File()),
              "[Settings]\r\nPlayMusic=0\r\nSA_InstallDir=D:\\GTA\r\nPosition=-5,3,800,640\r\n");

    // Another writer changes the file: the next read sees it (no cache).
    test::WriteFile(s.File(), "[Settings]\r\nPlayMusic=2\r\n");
    EXPECT_EQ(s.PlayMusic(), "2");
    // The new file lacks this key, so the default returns instead of the folder set above.
    EXPECT_EQ(s.InstallDir(), "");
}

TEST(SettingsTest, DefaultPositionCentresTheDesignedWindow) {
    EXPECT_EQ(DefaultPosition(1024, 768), (WindowRect{174, 88, 675, 591}));
    // Halves are cut toward zero, also on a screen smaller than the window.
    EXPECT_EQ(DefaultPosition(600, 400), (WindowRect{-37, -95, 675, 591}));
}

struct PositionCase {
    const char* text;
    std::optional<WindowRect> expected;
};

TEST(SettingsTest, ParsePosition) {
    // Blanks around a number and a surplus fifth field are accepted; a missing, empty or
    // non-numeric field among the first four gives no rectangle.
    const PositionCase cases[] = {
        {"1,2,3,4", WindowRect{1, 2, 3, 4}},
        {"-10, 20 ,675,591", WindowRect{-10, 20, 675, 591}},
        {"1,2,3,4,5", WindowRect{1, 2, 3, 4}},
        {"1,2,3", std::nullopt},
        {"", std::nullopt},
        {"1,2,x,4", std::nullopt},
        {"1,2,,4", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParsePosition(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace skav
