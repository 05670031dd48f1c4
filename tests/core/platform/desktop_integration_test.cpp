/*
 * Checks the desktop entry and MIME package as text, then installs them with an icon below a
 * temporary data folder. The fixture puts small shell scripts in place of the update tools, and
 * their log shows which ran, in what order and on which folder. The install tests expect work only
 * where content differs: a repeated install writes nothing and runs no tool, and failures show up
 * as empty lists in the result, not as exceptions.
 */
#include "core/platform/desktop_integration.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Returns the Exec line without its line breaks. The search includes the preceding newline so that
// a key merely ending in Exec cannot match. If there is no such line, npos + 1 wraps to 0 and the
// first line comes back, which fails the comparison.
std::string ExecLine(const std::string& entry) {
    const auto at = entry.find("\nExec=");
    return entry.substr(at + 1, entry.find('\n', at + 1) - at - 1);
}

TEST(DesktopEntryTest, ExecQuotesThePathSafely) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/skav/skav", R"(Exec="/opt/skav/skav" %f)"},
        {"/home/u/My Games/skav", R"(Exec="/home/u/My Games/skav" %f)"},
        {"/x/$(rm -rf ~)/`id`/skav", R"(Exec="/x/\\$(rm -rf ~)/\\`id\\`/skav" %f)"},
        {"/x/a\"b\\c/100%/skav", R"(Exec="/x/a\\"b\\\\c/100%%/skav" %f)"},
    };
    for (const auto& [path, exec] : cases) {
        const auto entry = VexaDesktopEntry(path);
        ASSERT_TRUE(entry) << path;
        EXPECT_EQ(ExecLine(*entry), exec);
    }
    // A newline would end the Exec line early and let the rest of the path pass as a line of its
    // own; 0xFF never occurs in UTF-8. Both paths yield no entry at all.
    EXPECT_FALSE(VexaDesktopEntry("/x/line\nbreak/skav"));
    EXPECT_FALSE(VexaDesktopEntry("/x/\xff/skav"));
}

TEST(DesktopEntryTest, NamesTheTypeAndTheIcon) {
    const std::string entry = *VexaDesktopEntry("/opt/skav/skav");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nIcon=skav\n",
                             "\nMimeType=application/x-vexa;\n"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
    const std::string mime = VexaMimePackage();
    for (const char* part : {"<mime-type type=\"application/x-vexa\">",
                             "<comment>Trelvo mod-pack</comment>", "<glob pattern=\"*.vexa\"/>"}) {
        EXPECT_NE(mime.find(part), std::string::npos) << part;
    }
}

class InstallVexaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stand-ins for the update tools: each logs its argument and leaves the
        // cache file the real one would.
        for (const auto& [tool, cache] : {std::pair{"update-mime-database", "mime.cache"},
                                          std::pair{"update-desktop-database", "mimeinfo.cache"}}) {
            const fs::path script = dir / "bin" / tool;
            WriteFile(script, std::string("#!/bin/sh\necho \"") + tool + " $1\" >> \"" +
                                  (dir / "tools.log").string() + "\"\ntouch \"$1/" + cache +
                                  "\"\n");
            // Without the execute bit the scripts could not be started as programs.
            fs::permissions(script, fs::perms::owner_all);
        }
    }
    // The values are given by position, so their order must follow the struct's fields. The search
    // path holds only the folder with the scripts, which keeps the tools of the host out of the
    // test.
    DesktopIntegration What() const {
        return {"/opt/skav/skav", dir / "data", "PNGBYTES", (dir / "bin").string()};
    }
    // The log exists only once a tool has run, so an empty string means that none did.
    std::string ToolsLog() const {
        return fs::exists(dir / "tools.log") ? ReadFile(dir / "tools.log") : "";
    }

    TempDir dir;
};

TEST_F(InstallVexaTest, WritesTheFilesAndRunsTheTools) {
    const auto r = InstallVEXAExtension(What());
    const fs::path data = dir / "data";
    EXPECT_EQ(r.written, (std::vector<fs::path>{data / "mime/packages/skav-vexa.xml",
                                                data / "applications/skav.desktop",
                                                data / "icons/hicolor/64x64/apps/skav.png"}));
    EXPECT_EQ(ReadFile(data / "mime/packages/skav-vexa.xml"), VexaMimePackage());
    EXPECT_EQ(ReadFile(data / "applications/skav.desktop"), *VexaDesktopEntry("/opt/skav/skav"));
    EXPECT_EQ(ReadFile(data / "icons/hicolor/64x64/apps/skav.png"), "PNGBYTES");
    // Each tool gets the folder its cache belongs in: for the MIME database that is mime, not the
    // packages folder below it.
    EXPECT_EQ(ToolsLog(), "update-mime-database " + (data / "mime").string() +
                              "\nupdate-desktop-database " + (data / "applications").string() +
                              "\n");
}

TEST_F(InstallVexaTest, SecondStartChangesNothing) {
    InstallVEXAExtension(What());
    // The unchanged time stamp shows that the file was not even rewritten with the same bytes.
    const auto stamp = fs::last_write_time(dir / "data/applications/skav.desktop");
    fs::remove(dir / "tools.log");
    const auto r = InstallVEXAExtension(What());
    EXPECT_TRUE(r.written.empty());
    EXPECT_TRUE(r.toolsRun.empty());
    EXPECT_EQ(fs::last_write_time(dir / "data/applications/skav.desktop"), stamp);
}

TEST_F(InstallVexaTest, MovedProgramRewritesOnlyItsEntry) {
    InstallVEXAExtension(What());
    fs::remove(dir / "tools.log");
    DesktopIntegration moved = What();
    moved.programFile = "/usr/games/skav";
    const auto r = InstallVEXAExtension(moved);
    // Only the desktop entry contains the program path. The MIME package and icon stay equal, so
    // the MIME tool has no reason to run.
    EXPECT_EQ(r.written, std::vector<fs::path>{dir / "data/applications/skav.desktop"});
    EXPECT_EQ(r.toolsRun, std::vector<std::string>{"update-desktop-database"});
}

TEST_F(InstallVexaTest, MissingToolsAndUnwritableFoldersPassSilently) {
    DesktopIntegration what = What();
    what.toolSearchPath = (dir / "nothing-here").string();
    EXPECT_TRUE(InstallVEXAExtension(what).toolsRun.empty());
    // With a regular file as the data folder, no folder can be created below it, so every write
    // has to fail.
    WriteFile(dir / "blocked", "a file where a folder should be");
    what.dataHome = dir / "blocked";
    EXPECT_TRUE(InstallVEXAExtension(what).written.empty());
}

}  // namespace
}  // namespace skav
