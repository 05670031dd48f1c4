// skav-cli install and run-script without --game: the game folder the window
// would use, printed, or exit 2 when there is none.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/undo/undo_run.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

class CliGameFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path demo = SKAV_DEMO_DIR;
        if (!fs::exists(demo / "demo.vexa") || !fs::is_directory(demo / "game")) {
            GTEST_SKIP() << "no demo pack built in " << demo;
        }
        pack = demo / "demo.vexa";
        fs::copy(demo / "game", dir / "game", fs::copy_options::recursive);
        fs::create_directories(dir / "app");
        fs::create_directories(dir / "home");
        test::WriteFile(dir / "script.txt", "CreateFolder {\r\n" + GameText() + "\r\nnew\r\n}");
    }

    // The demo game folder as a script names it (no Wine prefix: drive Z:).
    std::string GameText() const {
        std::string text = "Z:" + (dir / "game").string();
        for (char& c : text) {
            c = c == '/' ? '\\' : c;
        }
        return text;
    }

    void SetInstallDir(const fs::path& folder) {
        test::WriteFile(dir / "app/skav.ini",
                        "[Settings]\r\nSA_InstallDir=" + folder.string() + "\r\n");
    }

    // Runs skav-cli with HOME in the test folder and no Wine prefix, so that
    // detection sees only what a case puts there.
    Result Cli(const std::string& args) {
        const std::string cmd = "env -u WINEPREFIX HOME=" + Quote((dir / "home").string()) +
                                " XDG_DATA_HOME=" + Quote((dir / "data").string()) + " " +
                                Quote(SKAV_CLI_PATH) + " " + args + " --app-folder " +
                                Quote((dir / "app").string()) + " 2>" +
                                Quote((dir / "stderr.txt").string());
        Result r;
        std::FILE* p = ::popen(cmd.c_str(), "r");
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
            r.out.append(buf, n);
        }
        const int status = ::pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = test::ReadFile(dir / "stderr.txt");
        return r;
    }

    test::TempDir dir;
    fs::path pack;
};

TEST_F(CliGameFolderTest, FoundFolderIsPrintedAndUsed) {
    const fs::path steam = dir / "home/.steam/steam/steamapps/common/Grand Theft Auto San Andreas";
    struct Case {
        const char* what;
        bool setting;  // else the game lies in a Steam library
        bool install;  // else run-script
        std::string source;
    };
    const Case cases[] = {
        {"install, setting", true, true, "setting SA_InstallDir"},
        {"run-script, setting", true, false, "setting SA_InstallDir"},
        {"install, Steam library", false, true, "Steam library "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path game = dir / "game";
        fs::remove(dir / "app/skav.ini");
        if (c.setting) {
            SetInstallDir(game);
        } else {
            fs::create_directories(steam.parent_path());
            fs::rename(game, steam);
            game = steam;
        }
        const std::size_t runsBefore = undo::ListRuns(game).size();
        const Result r = Cli(c.install ? "install " + Quote(pack.string())
                                       : "run-script " + Quote((dir / "script.txt").string()));
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string first = r.out.substr(0, r.out.find('\n'));
        EXPECT_EQ(first.rfind("game folder: " + game.string() + " (" + c.source, 0), 0u) << r.out;
        EXPECT_EQ(undo::ListRuns(game).size(), runsBefore + 1) << "the run went to " << game;
        if (!c.setting) {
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
        for (const std::string& command : {"install " + Quote(pack.string()),
                                           "run-script " + Quote((dir / "script.txt").string())}) {
            const Result r = Cli(command);
            EXPECT_EQ(r.code, 2) << command;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_TRUE(undo::ListRuns(dir / "game").empty());
}

}  // namespace
}  // namespace skav
