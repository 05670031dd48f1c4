/*
 * Checks the built-in resources, the files written from them, the file type registration, and the
 * folders AppContext derives from the program path and the environment. FindResource supplies the
 * expected bytes for the written files. The AppContext cases settle where the program keeps its
 * data: beside itself when that folder is writable and the program isn't installed, otherwise in
 * the user's data folder. Environments are passed as values and folders are temporary.
 */
#include "core/app/support_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/app/app_context.h"
#include "core/app/resources.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(ResourcesTest, FoundWithoutRegardToCase) {
    const auto click = FindResource("wave", "click");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->substr(0, 4), "RIFF");
    const auto tune = FindResource("BIN", "MUSIC.MOD");
    ASSERT_TRUE(tune);
    // A 31-sample module has its tag after the 20-byte title, 31 sample headers of 30 bytes, 2
    // bytes and the 128-byte order table: 20 + 930 + 2 + 128 = 1080.
    EXPECT_EQ(tune->substr(1080, 4), "M.K.");
    // A PNG file starts with the byte 0x89, so the letters follow at offset 1.
    EXPECT_EQ(FindResource("ICON", "skav.png").value_or("").substr(1, 3), "PNG");
    EXPECT_FALSE(FindResource("BIN", "fmod.dll"));
}

TEST(SupportFilesTest, WritesTheTuneOnceAndNeverOverwrites) {
    TempDir dir;
    // The result names the files written by this call, so it is empty when nothing was missing.
    EXPECT_EQ(WriteSupportFiles(dir.path()), std::vector<std::string>{"music.mod"});
    EXPECT_EQ(ReadFile(dir / "music.mod"), *FindResource("BIN", "music.mod"));
    EXPECT_TRUE(WriteSupportFiles(dir.path()).empty());

    WriteFile(dir / "music.mod", "the user's own tune");
    EXPECT_TRUE(WriteSupportFiles(dir.path()).empty());
    EXPECT_EQ(ReadFile(dir / "music.mod"), "the user's own tune");
}

TEST(SupportFilesTest, DanglingLinkCountsAsPresent) {
    TempDir dir;
    // A plain existence test follows the link and reports nothing there. Writing would then go
    // through the link and create its target.
    fs::create_symlink(dir / "elsewhere.mod", dir / "music.mod");
    EXPECT_TRUE(WriteSupportFiles(dir.path()).empty());
    EXPECT_FALSE(fs::exists(dir / "elsewhere.mod"));
}

TEST(SupportFilesTest, ExportResFileMatchesNamesWithoutCase) {
    TempDir dir;
    EXPECT_TRUE(ExportResFile("Music.MOD", dir.path()));
    // The lookup ignores case, but the file gets the name as it was asked for.
    EXPECT_EQ(ReadFile(dir / "Music.MOD"), *FindResource("BIN", "music.mod"));
    EXPECT_FALSE(ExportResFile("czip.ocx", dir.path()));
    EXPECT_FALSE(ExportResFile("music.mod", dir / "missing"));
}

TEST(SupportFilesTest, FileTypeIsRegisteredWithTheProgramsIcon) {
    TempDir dir;
    // PATH names a folder that doesn't exist, so no desktop tools of the machine can be found
    // through it.
    const Environment env{{"XDG_DATA_HOME", (dir / "data").string()},
                          {"PATH", (dir / "no-tools").string()}};
    InstallVEXAExtension(AppContext(dir / "skav", env), env);
    EXPECT_EQ(ReadFile(dir / "data/icons/hicolor/64x64/apps/skav.png"),
              *FindResource("ICON", "skav.png"));
    // The program path is quoted because it may hold blanks; %f is where the desktop puts the
    // opened file.
    EXPECT_NE(ReadFile(dir / "data/applications/skav.desktop")
                  .find("Exec=\"" + (dir / "skav").string() + "\" %f\n"),
              std::string::npos);
}

TEST(SupportFilesTest, InstalledProgramRegistersNothingPerUser) {
    TempDir dir;
    // A desktop entry under share, next to the program's bin folder, marks the program as
    // installed.
    WriteFile(dir / "usr/share/applications/skav.desktop", "[Desktop Entry]\n");
    const Environment env{{"XDG_DATA_HOME", (dir / "data").string()},
                          {"PATH", (dir / "no-tools").string()}};
    InstallVEXAExtension(AppContext(dir / "usr/bin/skav", env), env);
    EXPECT_FALSE(fs::exists(dir / "data/applications"));
    EXPECT_FALSE(fs::exists(dir / "data/mime"));
    EXPECT_FALSE(fs::exists(dir / "data/icons"));
}

// The README behind the site links: the installed one, else the checkout's
// that the build folder's CMakeCache.txt names (also for the copy that
// ./run.sh starts in build/demo/app), else none.
TEST(AppContextTest, DefaultReadmeUrlIsFoundAtRunTime) {
    TempDir dir;
    WriteFile(dir / "usr/share/doc/skav/README.md", "# SKAV\n");
    // The blank in the name shows that the URL is percent-encoded: it must come out as %20.
    WriteFile(dir / "Mein Checkout/README.md", "# SKAV\n");
    WriteFile(dir / "build/CMakeCache.txt",
              "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n"
              "CMAKE_HOME_DIRECTORY:INTERNAL=" +
                  (dir / "Mein Checkout").string() + "\n");
    // This cache names a checkout that isn't there, so the answer must be empty and not a dead
    // link.
    WriteFile(dir / "stale/CMakeCache.txt",
              "CMAKE_HOME_DIRECTORY:INTERNAL=" + (dir / "gone").string() + "\n");
    // This folder has no cache of its own; the one to be found lies two levels up, in build.
    fs::create_directories(dir / "build/demo/app");
    fs::create_directories(dir / "usr/bin");
    fs::create_directories(dir / "elsewhere");
    const std::string root = FileUrl(dir.path());
    EXPECT_EQ(DefaultReadmeUrl(dir / "usr/bin"), root + "/usr/share/doc/skav/README.md");
    EXPECT_EQ(DefaultReadmeUrl(dir / "build"), root + "/Mein%20Checkout/README.md");
    EXPECT_EQ(DefaultReadmeUrl(dir / "build/demo/app"), root + "/Mein%20Checkout/README.md");
    EXPECT_EQ(DefaultReadmeUrl(dir / "stale"), "");
    EXPECT_EQ(DefaultReadmeUrl(dir / "elsewhere"), "");
    // Encoding works on the UTF-8 bytes, so one letter becomes %C3%BC. The percent sign must be
    // encoded itself, and a bare # or ? would end the path part of the URL.
    EXPECT_EQ(FileUrl("/a b/F\xc3\xbcr%#?.md"), "file:///a%20b/F%C3%BCr%25%23%3F.md");
}

TEST(AppContextTest, WritableProgramFolderHoldsTheProgramsFiles) {
    TempDir dir;
    const AppContext ctx(dir / "skav", Environment{{"HOME", (dir / "home").string()}});
    EXPECT_EQ(ctx.ProgramFolder, dir.path());
    EXPECT_EQ(ctx.AppFolder, dir.path());
    EXPECT_EQ(ctx.TempFolder, dir / "inst_temp");
    EXPECT_EQ(ctx.SettingsFile(), dir / "skav.ini");
    // Building the context only names the temporary folder and doesn't create it.
    EXPECT_FALSE(fs::exists(ctx.TempFolder));
}

TEST(AppContextTest, ReadOnlyProgramFolderUsesTheDataFolder) {
    // Root ignores permission bits, so the folder below would still be writable.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root can write to any folder";
    }
    TempDir dir;
    fs::create_directory(dir / "bin");
    fs::permissions(dir / "bin", fs::perms::owner_read | fs::perms::owner_exec);
    const AppContext ctx(dir / "bin" / "skav",
                         Environment{{"XDG_DATA_HOME", (dir / "data").string()}});
    // The choice is made in the constructor, so giving the rights back here doesn't change what is
    // checked below.
    fs::permissions(dir / "bin", fs::perms::owner_all);
    EXPECT_EQ(ctx.ProgramFolder, dir / "bin");
    EXPECT_EQ(ctx.AppFolder, dir / "data" / "skav");
    EXPECT_TRUE(fs::is_directory(ctx.AppFolder));
    EXPECT_EQ(ctx.TempFolder, dir / "data" / "skav" / "inst_temp");
}

// The folder is writable here, so only the desktop entry can steer the files to the data folder.
TEST(AppContextTest, InstalledProgramUsesTheDataFolderEvenWhenItsFolderIsWritable) {
    TempDir dir;  // a prefix: bin/skav and the package's desktop entry
    fs::create_directories(dir / "bin");
    WriteFile(dir / "share" / "applications" / "skav.desktop", "[Desktop Entry]\n");
    const AppContext ctx(dir / "bin" / "skav",
                         Environment{{"XDG_DATA_HOME", (dir / "data").string()}});
    EXPECT_EQ(ctx.AppFolder, dir / "data" / "skav");
    EXPECT_EQ(ctx.TempFolder, dir / "data" / "skav" / "inst_temp");
}

// The XDG rules treat a relative path as invalid, so it counts like an unset variable.
TEST(AppContextTest, DataHomeFallsBackForUnsetOrRelativeValues) {
    const Environment unset{{"HOME", "/h"}};
    const Environment relative{{"HOME", "/h"}, {"XDG_DATA_HOME", "rel"}};
    const Environment absolute{{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}};
    EXPECT_EQ(unset.DataHome(), fs::path("/h/.local/share"));
    EXPECT_EQ(relative.DataHome(), fs::path("/h/.local/share"));
    EXPECT_EQ(absolute.DataHome(), fs::path("/d"));
}

// The same letter is C3 BC in the path and the single byte FC in the text, and both directions
// must agree.
TEST(AppContextTest, FolderTextIsCp1252OfTheNativePath) {
    EXPECT_EQ(FolderText("/spiele/F\xc3\xbcr GTA"), "/spiele/F\xfcr GTA");
    EXPECT_EQ(FolderFromText("/spiele/F\xfcr GTA"), fs::path("/spiele/F\xc3\xbcr GTA"));
}

}  // namespace
}  // namespace skav
