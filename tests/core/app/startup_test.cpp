/*
 * Checks the decisions made at program start: which pack to open, where the window goes, what a
 * stored music value means, and how the temporary folder is made and removed. Functions that map
 * text to a value are run over tables of cases, while those that depend on files get a real folder
 * tree. ChoosePack goes by the joined argument text, then the program folder, then the app folder.
 * StartWindowRect comes in two overloads, one taking a screen size and one that also fits the
 * window into a free area.
 */
#include "core/app/startup.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

struct ArgCase {
    std::vector<std::string> args;
    std::string text;
};

class PackArgumentTextTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(PackArgumentTextTest, JoinsWithBlanksAndDropsEveryQuote) {
    EXPECT_EQ(PackArgumentText(GetParam().args), GetParam().text);
}

// Joining comes before the quotes are dropped: two arguments of one quote each give quote, blank,
// quote, and so a single blank, not an empty text. A path split at its blank is whole again after
// joining.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackArgumentTextTest,
    ::testing::Values(ArgCase{{}, ""}, ArgCase{{"\"\""}, ""}, ArgCase{{"\"", "\""}, " "},
                      ArgCase{{"\"/mods/my pack.vexa\""}, "/mods/my pack.vexa"},
                      ArgCase{{"/mods/my", "pack.vexa"}, "/mods/my pack.vexa"},
                      ArgCase{{"a\"b\"c"}, "abc"}));

class ChoosePackTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(ChoosePackTest, FirstVexaInByteOrderWithoutRegardToCase) {
    WriteFile(dir / "b.vexa", "");
    WriteFile(dir / "C.Vexa", "");
    WriteFile(dir / "a.vexa.txt", "");
    fs::create_directory(dir / "0.vexa");  // a folder is no pack
    // Upper case sorts first in byte order: C is 0x43 and b is 0x62, so C.Vexa wins. a.vexa.txt
    // would come between them in a caseless order but has the wrong extension.
    EXPECT_EQ(ChoosePack({}, dir.path()), (PackChoice{PackSource::kBesideProgram, dir / "C.Vexa"}));
}

// The argument is empty once its quotes are dropped, so the search goes on in the program folder.
TEST_F(ChoosePackTest, QuotesOnlyCountAsNoArgument) {
    WriteFile(dir / "pack.VEXA", "");
    EXPECT_EQ(ChoosePack({"\"\""}, dir.path()),
              (PackChoice{PackSource::kBesideProgram, dir / "pack.VEXA"}));
}

// The joined text is returned without a check that the file exists, and the pack beside the
// program is no fallback.
TEST_F(ChoosePackTest, ArgumentWinsEvenWhenItNamesNothing) {
    WriteFile(dir / "pack.vexa", "");
    EXPECT_EQ(ChoosePack({"\"/no/such", "pack.vexa\""}, dir.path()),
              (PackChoice{PackSource::kCommandLine, "/no/such pack.vexa"}));
}

TEST_F(ChoosePackTest, AppFolderAfterTheProgramFolder) {
    fs::create_directory(dir / "bin");
    fs::create_directory(dir / "data");
    WriteFile(dir / "data" / "z.vexa", "");
    EXPECT_EQ(ChoosePack({}, dir / "bin", dir / "data"),
              (PackChoice{PackSource::kInAppFolder, dir / "data" / "z.vexa"}));
    // Both folders now hold a pack of the same name, so only the order of the folders decides.
    WriteFile(dir / "bin" / "z.vexa", "");
    EXPECT_EQ(ChoosePack({}, dir / "bin", dir / "data"),
              (PackChoice{PackSource::kBesideProgram, dir / "bin" / "z.vexa"}));
}

TEST_F(ChoosePackTest, NothingBesideTheProgram) {
    WriteFile(dir / "readme.txt", "");
    EXPECT_EQ(ChoosePack({}, dir.path()), PackChoice{});
    // A folder that doesn't exist must give the same empty choice, not an exception.
    EXPECT_EQ(ChoosePack({}, dir / "missing"), PackChoice{});
}

struct PositionCase {
    std::string stored;
    WindowRect expected;
};

class StartWindowRectTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(StartWindowRectTest, ParsesClampsOrFallsBack) {
    EXPECT_EQ(StartWindowRect(GetParam().stored, 1920, 1080), GetParam().expected);
}

// The designed 675 x 591 window centred on 1920 x 1080.
constexpr WindowRect kCentred{622, 244, 675, 591};

// The text is left, top, width, height. Sizes below 480 x 250 are raised to it, while the position
// is kept even when negative. A missing or non-numeric field discards the whole text. Halves are
// dropped when centring: (1920 - 675) / 2 = 622.5 gives 622, and (1080 - 591) / 2 = 244.5 gives
// 244.
INSTANTIATE_TEST_SUITE_P(Cases, StartWindowRectTest,
                         ::testing::Values(PositionCase{"10,20,800,600", {10, 20, 800, 600}},
                                           PositionCase{"10,20,300,100", {10, 20, 480, 250}},
                                           PositionCase{"-50,-60,480,250", {-50, -60, 480, 250}},
                                           PositionCase{"1,2,3", kCentred},
                                           PositionCase{"", kCentred},
                                           PositionCase{"a,b,c,d", kCentred},
                                           PositionCase{"1,2,x,4", kCentred}));

struct FitCase {
    std::string stored;
    WindowRect area;
    WindowRect expected;
};

class StartOnScreenTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(StartOnScreenTest, FitsTheStoredOrDesignedPlaceToTheFreeArea) {
    EXPECT_EQ(StartWindowRect(GetParam().stored, GetParam().area), GetParam().expected);
}

// The size is cut to the area first, then the position is moved so that the window ends inside.
// For 2500,1200,900,700 on 1280 x 720 that gives x = 1280 - 900 = 380 and y = 720 - 700 = 20.
// Centring starts from the area's own corner: 30 + (1050 - 591) / 2 = 259.5 gives y = 259.
INSTANTIATE_TEST_SUITE_P(Cases, StartOnScreenTest,
                         ::testing::Values(
                             // Fits as it is.
                             FitCase{"10,20,800,600", {0, 0, 1920, 1080}, {10, 20, 800, 600}},
                             // The designed window on 1600 x 1000 at scale 2 (800 x 500 logical):
                             // shrunk to the height, the title band on the screen.
                             FitCase{"", {0, 0, 800, 500}, {62, 0, 675, 500}},
                             // Centred in an area beside a panel.
                             FitCase{"", {0, 30, 1920, 1050}, {622, 259, 675, 591}},
                             // Saved on a larger screen: pulled back and shrunk.
                             FitCase{"2500,1200,900,700", {0, 0, 1280, 720}, {380, 20, 900, 700}},
                             FitCase{"100,100,2000,1500", {0, 0, 1280, 720}, {0, 0, 1280, 720}},
                             // Above and left of the screen.
                             FitCase{"-50,-60,480,250", {0, 0, 1280, 720}, {0, 0, 480, 250}},
                             // A second screen to the right.
                             FitCase{
                                 "1990,10,800,600", {1920, 0, 1280, 1024}, {1990, 10, 800, 600}},
                             // An area below the minimum size: the minimum holds, top left kept.
                             FitCase{"100,100,675,591", {0, 0, 400, 200}, {0, 0, 480, 250}}));

// Everything else counts as 1, including an empty text and a number with trailing letters.
TEST(StartMusicValueTest, OnlyZeroOneAndTwoAreKept) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"0", 0}, {"1", 1}, {"2", 2}, {"3", 1}, {"-1", 1}, {"", 1}, {"ja", 1}, {"1x", 1}};
    for (const auto& [stored, value] : cases) {
        EXPECT_EQ(StartMusicValue(stored), value) << stored;
    }
}

TEST(TempFolderTest, CreatedWhenMissingAndRemovedWithItsFiles) {
    TempDir dir;
    const fs::path temp = dir / "inst_temp";
    ASSERT_TRUE(EnsureTempFolder(temp));
    // A folder that is already there counts as success.
    EXPECT_TRUE(EnsureTempFolder(temp));
    WriteFile(temp / "modpack.ini", "x");
    // The name has no dot, so removal must not depend on an extension.
    WriteFile(temp / "noext", "x");
    RemoveTempFolder(temp);
    EXPECT_FALSE(fs::exists(temp));
    RemoveTempFolder(temp);  // already gone: nothing happens
}

TEST(TempFolderTest, SubfoldersStayAndLinksAreNotFollowed) {
    TempDir dir;
    const fs::path temp = dir / "inst_temp";
    WriteFile(dir / "outside.txt", "keep");
    WriteFile(temp / "a.tmp", "x");
    WriteFile(temp / "sub" / "inner.txt", "x");
    fs::create_symlink(dir / "outside.txt", temp / "link.txt");
    // The link must go without its target being touched. The subfolder stays, and with it the
    // temporary folder, which is not empty.
    RemoveTempFolder(temp);
    EXPECT_FALSE(fs::exists(temp / "a.tmp"));
    EXPECT_FALSE(fs::is_symlink(temp / "link.txt"));
    EXPECT_TRUE(fs::exists(temp / "sub" / "inner.txt"));
    EXPECT_EQ(test::ReadFile(dir / "outside.txt"), "keep");
}

// Here the temporary folder itself is a link, so emptying it would delete files in the folder it
// points to.
TEST(TempFolderTest, LinkInPlaceOfTheFolderIsLeftAlone) {
    TempDir dir;
    WriteFile(dir / "real" / "precious.txt", "keep");
    fs::create_directory_symlink(dir / "real", dir / "inst_temp");
    RemoveTempFolder(dir / "inst_temp");
    EXPECT_TRUE(fs::exists(dir / "real" / "precious.txt"));
}

}  // namespace
}  // namespace skav
