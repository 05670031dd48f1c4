/*
 * Checks the translation of Windows paths to native ones against real files in a temporary folder.
 * A PathMapper resolves a path through the roots added to it or through a Wine prefix, and then
 * matches the remaining components with the names on disk. The same mapper serves to rewrite paths
 * inside message texts. The splitting and file name checks at the end need no files.
 */
#include "core/platform/winpath.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// Data holds two files whose names differ only in case, so these tests need a case-sensitive file
// system.
class WinPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir / "game/Data/GTA.DAT", "x");
        WriteFile(dir / "game/Data/gta.dat", "y");
        WriteFile(dir / "game/models/gta3.img", "z");
        WriteFile(dir / "game/Gr\xC3\xBCn/a.txt", "g");  // "Grün" on disk in UTF-8
        mapper.AddRoot("C:\\Spiel", dir / "game");
    }
    TempDir dir;
    PathMapper mapper;
};

// Without an exact match, Gta.Dat finds GTA.DAT before gta.dat because G (0x47) sorts before g
// (0x67). Names that are not on disk, such as new\\x.txt, keep their spelling below the folder
// that was found, so a path for a file yet to be created can be translated too.
TEST_F(WinPathTest, ComponentsMatchExactlyThenWithoutCaseThenAsWritten) {
    struct Row {
        const char* win;
        const char* native;
    };
    const Row rows[] = {
        {"C:\\Spiel\\Data\\GTA.DAT", "game/Data/GTA.DAT"},       // exact wins
        {"C:\\Spiel\\data\\Gta.Dat", "game/Data/GTA.DAT"},       // first in byte order
        {"c:\\spiel/MODELS//GTA3.IMG", "game/models/gta3.img"},  // both separators, root case
        {"C:\\Spiel\\models\\new\\x.txt", "game/models/new/x.txt"},
        {"C:\\Spiel\\Data\\..\\models\\.\\gta3.img", "game/models/gta3.img"},
        {"C:\\Spiel\\GR\xDCN\\A.TXT", "game/Gr\xC3\xBCn/a.txt"},  // cp1252 text, UTF-8 name
    };
    for (const Row& r : rows) {
        auto native = mapper.ToNative(r.win, RealFileView());
        ASSERT_TRUE(native) << r.win;
        EXPECT_EQ(*native, dir / r.native) << r.win;
    }
}

TEST_F(WinPathTest, DrivePathsGoThroughTheWinePrefix) {
    fs::create_directories(dir / "prefix/drive_c/Games");
    fs::create_directories(dir / "prefix/dosdevices");
    // The link's target is relative to dosdevices, so it leads to prefix/drive_c.
    fs::create_directory_symlink("../drive_c", dir / "prefix/dosdevices/c:");
    WriteFile(dir / "prefix/drive_c/Games/GTA/gta_sa.exe", "");
    fs::create_directories(dir / "prefix/drive_c/Games/GTA/sub");

    // The search starts several folders below the prefix and has to climb to it.
    auto prefix = FindWinePrefix(dir / "prefix/drive_c/Games/GTA/sub");
    ASSERT_TRUE(prefix);
    EXPECT_EQ(*prefix, dir / "prefix");

    PathMapper m;
    EXPECT_FALSE(m.ToNative("C:\\games\\gta\\gta_sa.exe", RealFileView()))
        << "no prefix: unreachable";
    m.SetWinePrefix(prefix);
    auto native = m.ToNative("C:\\games\\gta\\GTA_SA.EXE", RealFileView());
    ASSERT_TRUE(native);
    // Only existence and the last name are compared, so the result may run through the c: link or
    // through drive_c.
    EXPECT_TRUE(fs::exists(*native));
    EXPECT_EQ(native->filename(), "gta_sa.exe");
    EXPECT_FALSE(m.ToNative("D:\\x", RealFileView())) << "no such drive";
    EXPECT_FALSE(FindWinePrefix(dir / "game"));
}

// A blank inside a path does not end it, as x y shows, while the bracket, the full stop and the
// line break after neu.txt come through unchanged. ABC:\\x is no path because more than one letter
// stands before the colon, and neither is C: with no separator after it. A path that cannot be
// mapped stays as written.
TEST_F(WinPathTest, MessagesNameTheNativePaths) {
    mapper.AddRoot("Z:", "/");
    const std::string game = (dir / "game").string();
    struct Row {
        std::string text;
        std::string want;
    };
    const Row rows[] = {
        {"Zugriff verweigert: C:\\Spiel\\data\\gta.dat",
         "Zugriff verweigert: " + game + "/Data/gta.dat"},
        {"Fehlt (C:\\Spiel\\neu.txt).\nMod B: Z:\\tmp\\x y\\a.txt",
         "Fehlt (" + game + "/neu.txt).\nMod B: /tmp/x y/a.txt"},
        {"Kein Pfad: ABC:\\x, 10:30 Uhr, C:", "Kein Pfad: ABC:\\x, 10:30 Uhr, C:"},
        {"Unbekannt: Q:\\x", "Unbekannt: Q:\\x"},  // no such root and no prefix
    };
    for (const Row& r : rows) {
        EXPECT_EQ(NativePathsInText(r.text, mapper), r.want) << r.text;
    }
}

// Leading, doubled and trailing separators of either kind leave no empty strings in the list.
TEST(WinPathSplit, DropsEmptyComponents) {
    EXPECT_EQ(SplitWindowsPath("\\a//b\\\\c\\"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(SplitWindowsPath("").empty());
}

// A leading dot is allowed, but the names . and .. are refused because they stand for folders.
// Bytes above 0x7F pass, as cp1252 letters do, while tab and 0x7F count as control bytes.
TEST(WinPathPlainName, IsOneComponentWithoutControlBytes) {
    const std::pair<std::string, bool> rows[] = {
        {"car.dff", true}, {"\xC4rger.txt", true}, {".hidden", true}, {"", false},
        {".", false},      {"..", false},          {"a\\b", false},   {"a/b", false},
        {"a\tb", false},   {"a\x7F", false},
    };
    for (const auto& [name, plain] : rows) {
        EXPECT_EQ(IsPlainFileName(name), plain) << name;
    }
}

}  // namespace
}  // namespace skav
