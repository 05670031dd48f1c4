// skav-cli install and run-script without --game: the game folder the window
// would use, printed, or exit 2 when there is none.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/script_env.h"
#include "core/undo/undo_run.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

using test::ShellQuote;

// Gives each test its own copy of the demo game, an empty app folder and an empty home. A case
// then adds a setting or a Steam library, and that is all the command can detect.
class CliGameFolderTest : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests may rely on pack and on
    // the copied game.
    void SetUp() override {
        const fs::path demo = SKAV_DEMO_DIR;
        if (!fs::exists(demo / "demo.vexa") || !fs::is_directory(demo / "game")) {
            GTEST_SKIP() << "no demo pack built in " << demo;
        }
        pack = demo / "demo.vexa";
        // The commands change the game folder, so they work on a copy and the built demo stays as
        // it is.
        fs::copy(demo / "game", dir / "game", fs::copy_options::recursive);
        fs::create_directories(dir / "app");
        fs::create_directories(dir / "home");
        // The block names a parent folder and then the folder to create in it, so the script is
        // one small change inside the game copy.
        test::WriteFile(dir / "script.txt", "CreateFolder {\r\n" + GameText() + "\r\nnew\r\n}");
    }

    // The demo game folder as a script names it (no Wine prefix: drive Z:).
    std::string GameText() const { return WindowsTextOf(dir / "game", std::nullopt); }

    void SetInstallDir(const fs::path& folder) {
        test::WriteFile(dir / "app/skav.ini",
                        "[Settings]\r\nSA_InstallDir=" + folder.string() + "\r\n");
    }

    // Runs skav-cli with HOME in the test folder and no Wine prefix, so that
    // detection sees only what a case puts there.
    test::CommandResult Cli(std::vector<std::string> args) {
        // Added to every call, so a skav.ini outside the test folder cannot supply a game folder.
        args.insert(args.end(), {"--app-folder", (dir / "app").string()});
        return test::RunCommand(SKAV_CLI_PATH, args,
                                "env -u WINEPREFIX HOME=" + ShellQuote((dir / "home").string()) +
                                    " XDG_DATA_HOME=" + ShellQuote((dir / "data").string()));
    }

    test::TempDir dir;
    // Points at the built demo pack itself, not at a copy, so tests may only read it.
    fs::path pack;
};

TEST_F(CliGameFolderTest, FoundFolderIsPrintedAndUsed) {
    const fs::path steam = dir / "home/.steam/steam/steamapps/common/Grand Theft Auto San Andreas";
    struct Case {
        const char* what;
        bool setting;  // else the game lies in a Steam library
        bool install;  // else run-script
        std::string source;
        int code;  // 4 for the second install: the line the first removed is gone
    };
    // The cases share one game copy and depend on their order: the install in the third meets what
    // the first one changed, hence its 4.
    const Case cases[] = {
        {"install, setting", true, true, "setting SA_InstallDir", 0},
        {"run-script, setting", true, false, "setting SA_InstallDir", 0},
        {"install, Steam library", false, true, "Steam library ", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path game = dir / "game";
        // Without this the setting of the case before would still be there, and the Steam library
        // would not be what is found. Removing a file that does not exist is no error.
        fs::remove(dir / "app/skav.ini");
        if (c.setting) {
            SetInstallDir(game);
        } else {
            fs::create_directories(steam.parent_path());
            // The game is moved, not copied, so the Steam library is the only place left that
            // holds it.
            fs::rename(game, steam);
            game = steam;
        }
        // Counted anew in each case, as earlier cases may have left runs in the same game.
        const std::size_t runsBefore = undo::ListRuns(game).size();
        const test::CommandResult r =
            Cli(c.install ? std::vector<std::string>{"install", pack.string()}
                          : std::vector<std::string>{"run-script", (dir / "script.txt").string()});
        EXPECT_EQ(r.code, c.code) << r.err;
        const std::string first = r.out.substr(0, r.out.find('\n'));
        // A find from position 0 tests for a prefix. The closing bracket is left out because for
        // Steam more text follows "Steam library ".
        EXPECT_EQ(first.rfind("game folder: " + game.string() + " (" + c.source, 0), 0u) << r.out;
        EXPECT_EQ(undo::ListRuns(game).size(), runsBefore + 1) << "the run went to " << game;
        if (!c.setting) {
            // Back to where SetUp put it, so that a case added later finds it there.
            fs::rename(steam, dir / "game");
        }
    }
}

TEST_F(CliGameFolderTest, NoUsableFolderIsAUsageError) {
    struct Case {
        const char* what;
        std::string setting;  // empty: none
        std::string message;
    };
    // The second case names a folder that exists but holds no game, so the message must name both
    // the folder and the setting it came from.
    const Case cases[] = {
        {"nothing to detect", "", "no game folder: pass --game DIR"},
        {"setting without gta_sa.exe", (dir / "app").string(),
         "no game folder: " + (dir / "app").string() + " (setting SA_InstallDir) holds no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "app/skav.ini");
        if (!c.setting.empty()) {
            SetInstallDir(c.setting);
        }
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"install", pack.string()},
              std::vector<std::string>{"run-script", (dir / "script.txt").string()}}) {
            const test::CommandResult r = Cli(command);
            EXPECT_EQ(r.code, 2) << command[0];
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    // The game copy lies in the same test folder; neither command may have found it by chance and
    // recorded a run there.
    EXPECT_TRUE(undo::ListRuns(dir / "game").empty());
}

}  // namespace
}  // namespace skav
