/*
 * Builds small home folders, Wine prefixes and Steam libraries on disk and checks which game
 * folder DetectGameFolder picks from them, with its source, origin and validity. The helpers write
 * just enough for the search: registry text, the drive_c and dosdevices layout, and a stub
 * executable. The cases fix the precedence: a passed setting beats a working registry entry,
 * WINEPREFIX beats ~/.wine, and a stale entry yields to the prefix in a Steam library. The text
 * parsers beneath the search are tested first, on plain strings.
 */
#include "core/app/game_folder.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// system.reg of a prefix whose game entry holds `exePath` (already escaped as
// Wine writes it), under `key` as the prefix spells it.
std::string SystemReg(
    std::string_view exePath,
    std::string_view key = R"(Software\\Rockstar Games\\GTA San Andreas\\Installation)") {
    // Neither argument is escaped here. The raw strings that callers pass keep their doubled
    // backslashes as file content, while this ordinary literal turns its four backslashes into
    // two.
    return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n[" +
           std::string(key) + "] 1700000000\n#time=1da0c2f3e4b5a60\n\"ExePath\"=\"" +
           std::string(exePath) + "\"\n";
}

// Unescaped, this value is a path that still stands in double quotes, so a lookup must undo the
// registry escapes first and strip the quotes afterwards.
constexpr std::string_view kQuotedExe = R"(\"C:\\Games\\GTA San Andreas\\gta_sa.exe\")";

// A prefix with drive C: and optionally a registry.
void MakePrefix(const fs::path& prefix, std::optional<std::string> systemReg) {
    fs::create_directories(prefix / "drive_c");
    fs::create_directories(prefix / "dosdevices");
    // The target is relative to the folder that holds the link, so it leads to this prefix's own
    // drive_c. This overload throws if the link exists, so make each prefix only once.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    if (systemReg) {
        WriteFile(prefix / "system.reg", *systemReg);
    }
}

// Callers pass folders that don't exist yet, so WriteFile has to create the parents. Two bytes are
// enough content, because IsGameFolder is expected to accept the stub.
void MakeGame(const fs::path& folder, std::string_view exeName = "gta_sa.exe") {
    WriteFile(folder / exeName, "MZ");
}

TEST(GameFolderTextTest, QuotesCaseAndFileNameGo) {
    // The texts are Windows-1252, not UTF-8. In the third case the byte DC must become FC, which
    // lower-casing limited to ASCII would miss. The escape ends before the R because R is no hex
    // digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("C:\Games\GTA San Andreas\gta_sa.exe")", R"(c:\games\gta san andreas)"},
        {R"(D:\GTA\GTA_SA.EXE)", R"(d:\gta)"},
        {"C:\\Spiele\\F\xdcR\\gta_sa.exe", "c:\\spiele\\f\xfcr"},
        {"", ""},
    };
    for (const auto& [exe, folder] : cases) {
        EXPECT_EQ(GameFolderTextFromExePath(exe), folder) << exe;
    }
}

TEST(IsGameFolderTest, NeedsAFileNamedGtaSaExeInAnyCase) {
    TempDir dir;
    MakeGame(dir / "lower");
    MakeGame(dir / "upper", "GTA_SA.EXE");
    // A folder bearing the right name must not count; only a file does.
    fs::create_directories(dir / "dir" / "gta_sa.exe");
    WriteFile(dir / "other" / "gta_vc.exe", "MZ");
    EXPECT_TRUE(IsGameFolder(dir / "lower"));
    EXPECT_TRUE(IsGameFolder(dir / "upper"));
    // The trailing slash leaves the path with an empty last component, which must not change the
    // answer.
    EXPECT_TRUE(IsGameFolder((dir / "lower").string() + "/"));
    EXPECT_FALSE(IsGameFolder(dir / "dir"));
    EXPECT_FALSE(IsGameFolder(dir / "other"));
    EXPECT_FALSE(IsGameFolder(dir / "missing"));
    EXPECT_FALSE(IsGameFolder(""));
}

TEST(SteamLibraryFoldersTest, NewAndOldLayouts) {
    // Each numbered block holds its folder under "path". The entry inside "apps" also has a number
    // as its key but is no folder, so the nesting level has to be respected. The second path
    // checks that \" is unescaped.
    const std::string current = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/u/.local/share/Steam"
		"label"		""
		"apps"
		{
			"12120"		"4740000000"
		}
	}
	"1"
	{
		"path"		"/mnt/games/Steam \"Library\""
	}
})";
    EXPECT_EQ(
        ParseSteamLibraryFolders(current),
        (std::vector<fs::path>{"/home/u/.local/share/Steam", "/mnt/games/Steam \"Library\""}));
    // Here the number's value is the folder itself, and the key that is no number must be skipped.
    const std::string old = R"("LibraryFolders"
{
	"TimeNextStatsReport"		"1700000000"
	"1"		"/mnt/old"
})";
    EXPECT_EQ(ParseSteamLibraryFolders(old), std::vector<fs::path>{"/mnt/old"});
    // Unbalanced braces and an unclosed quote must end in an empty list.
    EXPECT_TRUE(ParseSteamLibraryFolders("garbage {{ \"").empty());
}

class DetectGameFolderTest : public ::testing::Test {
protected:
    // Nothing creates this folder by itself; it appears when a prefix or Steam install is written
    // below it.
    fs::path Home() const { return dir / "home"; }
    Environment Env(std::optional<fs::path> winePrefix = std::nullopt) const {
        Environment env({{"HOME", Home().string()}});
        if (winePrefix) {
            env.Set("WINEPREFIX", winePrefix->string());
        }
        return env;
    }
    // A Steam install at ~/.local/share/Steam listing `extra` as a second library.
    fs::path MakeSteam(const fs::path& extra) {
        // Both paths are written into the list without escaping, so `extra` must hold no quote or
        // backslash. Library "0" is the install itself and "1" is `extra`.
        const fs::path root = Home() / ".local" / "share" / "Steam";
        fs::create_directories(root / "steamapps");
        fs::create_directories(extra / "steamapps");
        WriteFile(root / "steamapps" / "libraryfolders.vdf",
                  "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + root.string() +
                      "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + extra.string() +
                      "\"\n\t}\n}\n");
        return root;
    }

    // GoogleTest builds a new fixture object for each test, so no prefix or library carries over.
    TempDir dir;
};

// A working game lies in the default prefix, yet the given setting comes back unchanged and is
// only marked as not valid.
TEST_F(DetectGameFolderTest, SettingIsKeptEvenWhenItFails) {
    MakePrefix(Home() / ".wine", SystemReg(kQuotedExe));
    MakeGame(Home() / ".wine" / "drive_c" / "Games" / "GTA San Andreas");
    const auto r = DetectGameFolder("/old/game", Env());
    EXPECT_EQ(r.source, GameFolderSource::kSetting);
    EXPECT_EQ(r.folder, fs::path("/old/game"));
    EXPECT_FALSE(r.valid);
}

TEST_F(DetectGameFolderTest, RegistryPathIsFoundDespiteTheLowerCase) {
    MakePrefix(Home() / ".wine", SystemReg(kQuotedExe));
    const fs::path game = Home() / ".wine" / "drive_c" / "Games" / "GTA San Andreas";
    MakeGame(game);
    // The entry reduces to c:\games\gta san andreas, while the disk has capitals, so each
    // component must be matched without regard to case. The result is expected in the disk's
    // spelling with links resolved.
    const auto r = DetectGameFolder("", Env());
    EXPECT_EQ(r.source, GameFolderSource::kWineRegistry);
    EXPECT_EQ(r.origin, Home() / ".wine");
    EXPECT_EQ(r.folder, fs::canonical(game));
    EXPECT_TRUE(r.valid);
}

// Both prefixes hold an entry and a game, so only the order of the search decides.
TEST_F(DetectGameFolderTest, WinePrefixVariableComesBeforeTheDefaultPrefix) {
    MakePrefix(Home() / ".wine", SystemReg(kQuotedExe));
    MakeGame(Home() / ".wine" / "drive_c" / "Games" / "GTA San Andreas");
    const fs::path other = dir / "other-prefix";
    MakePrefix(other, SystemReg(R"(C:\\GTA\\gta_sa.exe)"));
    MakeGame(other / "drive_c" / "GTA");
    const auto r = DetectGameFolder("", Env(other));
    EXPECT_EQ(r.origin, other);
    EXPECT_EQ(r.folder, fs::canonical(other / "drive_c" / "GTA"));
}

TEST_F(DetectGameFolderTest, StaleEntryGivesWayToTheProtonPrefix) {
    MakePrefix(Home() / ".wine", SystemReg(kQuotedExe));  // no game there any more
    const fs::path library = dir / "games";
    MakeSteam(library);
    const fs::path pfx = library / "steamapps" / "compatdata" / "12120" / "pfx";
    // Wow6432Node is where 64-bit Windows keeps the keys of 32-bit programs, so the entry must be
    // found under this spelling too.
    MakePrefix(
        pfx, SystemReg(R"(C:\\Program Files\\Rockstar Games\\GTA San Andreas\\gta_sa.exe)",
                       R"(Software\\Wow6432Node\\Rockstar Games\\GTA San Andreas\\Installation)"));
    const fs::path game = pfx / "drive_c" / "Program Files" / "Rockstar Games" / "GTA San Andreas";
    MakeGame(game, "GTA_SA.exe");
    const auto r = DetectGameFolder("", Env());
    EXPECT_EQ(r.source, GameFolderSource::kWineRegistry);
    EXPECT_EQ(r.origin, pfx);
    EXPECT_EQ(r.folder, fs::canonical(game));
    EXPECT_TRUE(r.valid);
}

TEST_F(DetectGameFolderTest, SteamCommonFolderWithoutAnyEntry) {
    const fs::path library = dir / "games";
    MakeSteam(library);
    const fs::path game = library / "steamapps" / "common" / "Grand Theft Auto San Andreas";
    MakeGame(game);
    const auto r = DetectGameFolder("", Env());
    EXPECT_EQ(r.source, GameFolderSource::kSteamLibrary);
    // The origin is the library that holds the game, not the Steam install that lists it.
    EXPECT_EQ(r.origin, library);
    EXPECT_EQ(r.folder, fs::canonical(game));
}

// With nothing better to offer, the stale entry is still reported, with its source but not valid;
// kNone is kept for the case without any entry.
TEST_F(DetectGameFolderTest, OnlyAStaleEntryIsOfferedFailing) {
    MakePrefix(Home() / ".wine", SystemReg(kQuotedExe));
    const auto r = DetectGameFolder("", Env());
    EXPECT_EQ(r.source, GameFolderSource::kWineRegistry);
    EXPECT_FALSE(r.valid);
}

TEST_F(DetectGameFolderTest, NothingAnywhere) {
    MakePrefix(Home() / ".wine", std::nullopt);
    const auto r = DetectGameFolder("", Env());
    EXPECT_EQ(r.source, GameFolderSource::kNone);
    EXPECT_TRUE(r.folder.empty());
    EXPECT_FALSE(r.valid);
}

TEST_F(DetectGameFolderTest, NonAsciiFolderNameInTheEntry) {
    // "C:\Spiele\Für GTA\gta_sa.exe" as Wine escapes it.
    MakePrefix(Home() / ".wine", SystemReg(R"(C:\\Spiele\\F\xfcr GTA\\gta_sa.exe)"));
    // The registry text holds the escape \xfc, followed by an r that is no hex digit. It stands
    // for U+00FC, which is the two bytes C3 BC in the UTF-8 name on disk.
    const fs::path game = Home() / ".wine" / "drive_c" / "Spiele" / "F\xc3\xbcr GTA";
    MakeGame(game);
    const auto r = DetectGameFolder("", Env());
    EXPECT_EQ(r.folder, fs::canonical(game));
    EXPECT_TRUE(r.valid);
}

}  // namespace
}  // namespace skav
