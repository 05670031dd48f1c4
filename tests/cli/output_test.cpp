// What skav-cli prints for scripts to read: the same message and exit code for
// the same missing or wrong input in every command, one line per failed mod,
// no percentages in a pipe, --quiet, undo and history without --game, metavars
// and CLI11's own errors.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "core/script/script_env.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

using test::ShellQuote;

// Runs skav-cli on a private copy of the demo game and compares its two output streams and its
// exit code separately, as a calling script would see them.
class CliOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path demo = SKAV_DEMO_DIR;
        if (!fs::exists(demo / "demo.vexa") || !fs::is_directory(demo / "game")) {
            GTEST_SKIP() << "no demo pack built in " << demo;
        }
        pack = demo / "demo.vexa";
        // Installs, scripts and undo change the folder, so each test gets a fresh copy and none
        // sees the runs of another.
        fs::copy(demo / "game", dir / "game", fs::copy_options::recursive);
        fs::create_directories(dir / "app");
        fs::create_directories(dir / "home");
    }

    // skav-cli with HOME in the test folder and no Wine prefix, its standard
    // output a pipe.
    test::CommandResult Cli(std::vector<std::string> args, bool appFolder = true) {
        // Not every command takes this option. Those that do not would stop at it with a usage
        // error before reaching what the test is after, so their callers pass false.
        if (appFolder) {
            args.insert(args.end(), {"--app-folder", (dir / "app").string()});
        }
        // Without WINEPREFIX and with home and data folders inside the test folder, a game
        // installed on the machine cannot be detected.
        return test::RunCommand(SKAV_CLI_PATH, args,
                                "env -u WINEPREFIX HOME=" + ShellQuote((dir / "home").string()) +
                                    " XDG_DATA_HOME=" + ShellQuote((dir / "data").string()));
    }

    void SetInstallDir(const fs::path& folder) {
        test::WriteFile(dir / "app/skav.ini",
                        "[Settings]\r\nSA_InstallDir=" + folder.string() + "\r\n");
    }

    // Splits at line feeds. Empty lines are kept, but a final line feed adds none: "a\n\nb\n"
    // gives "a", "" and "b".
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < text.size()) {
            // For a last line without a line feed, find returns npos and the minimum makes it the
            // end of the text. The position then moves past the end and the loop stops.
            const std::size_t end = std::min(text.find('\n', pos), text.size());
            lines.push_back(text.substr(pos, end - pos));
            pos = end + 1;
        }
        return lines;
    }

    test::TempDir dir;
    // The built demo pack in its original place, not a copy; tests may only read it.
    fs::path pack;
};

TEST_F(CliOutputTest, MissingOrWrongInputIsNamedOnceWithItsReason) {
    const std::string missing = (dir / "fehlt").string();
    const std::string folder = (dir / "game").string();
    // An existing plain file, used in two ways below: as a game folder it is wrong, while as a
    // script or catalogue it can be opened, so that the missing second input is the one reported.
    const std::string file = (dir / "game/gta_sa.exe").string();
    const std::string archive = (dir / "game/models/gta3.img").string();
    struct Case {
        std::vector<std::string> args;
        bool appFolder;  // the command takes --app-folder
        std::string message;
    };
    const std::string noSuch = missing + ": No such file or directory";
    const std::string isDir = folder + ": Is a directory";
    const std::string notDir = file + ": Not a directory";
    // Each case has one bad path, so the expected message is unambiguous. A new case needs at
    // least two arguments, because the trace below reads args[1].
    const Case cases[] = {
        {{"install", missing, "--game", folder}, true, noSuch},
        {{"install", folder, "--game", folder}, true, isDir},
        {{"install", pack.string(), "--game", missing}, true, noSuch},
        {{"install", pack.string(), "--game", file}, true, notDir},
        {{"plan", missing, "--game", folder}, true, noSuch},
        {{"run-script", missing, "--game", folder}, true, noSuch},
        {{"run-script", file, "--pack", missing, "--game", folder}, true, noSuch},
        {{"undo", "--game", missing}, true, noSuch},
        {{"history", "--game", file}, true, notDir},
        {{"pack", "show", missing}, true, noSuch},
        {{"pack", "show", folder}, true, isDir},
        {{"pack", "create", (dir / "neu.vexa").string(), "--catalogue", missing}, true, noSuch},
        {{"pack", "create", (dir / "neu.vexa").string(), "--catalogue", file, missing},
         true,
         noSuch},
        {{"cipher", missing, (dir / "aus").string()}, true, noSuch},
        {{"img", "list", missing}, false, noSuch},
        {{"img", "list", folder}, false, isDir},
        {{"img", "extract", missing, "a", (dir / "aus").string()}, false, noSuch},
        {{"img", "add", archive, missing}, false, noSuch},
        {{"img", "remove", missing, "a"}, false, noSuch},
        {{"img", "rebuild", missing}, false, noSuch},
        {{"game", "check", missing}, false, noSuch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const test::CommandResult r = Cli(c.args, c.appFolder);
        EXPECT_EQ(r.code, 2);
        // The whole error stream is compared, so a reason printed twice or a second message fails
        // the test as well.
        EXPECT_EQ(r.err, "skav-cli: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    // Both pack create cases must give up without leaving a pack behind.
    EXPECT_FALSE(fs::exists(dir / "neu.vexa"));
}

TEST_F(CliOutputTest, InstallShowsOnlyTheModsItRunsAndNoPercentagesInAPipe) {
    const test::CommandResult r =
        Cli({"install", pack.string(), "--game", (dir / "game").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    int decompressing = 0;
    for (const std::string& line : Lines(r.out)) {
        // Matches a line that ends in a percentage, such as "45%"; a number with a percent sign in
        // mid-line is allowed.
        EXPECT_FALSE(std::regex_search(line, std::regex("[0-9]+%$"))) << line;
        // Counts the progress lines that must remain. Without this count, a run that printed
        // nothing would pass the check for percentages.
        decompressing += line.rfind("Dekomprimieren: ", 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(decompressing, 0) << r.out;

    // This run and the quiet one install over a game that the first run has already changed, so
    // only their output is checked, not their exit codes.
    const test::CommandResult one =
        Cli({"install", pack.string(), "--game", (dir / "game").string(), "--mods", "4"});
    std::vector<std::string> mods;
    for (const std::string& line : Lines(one.out)) {
        if (line.rfind("Installiere Mod: ", 0) == 0) {
            mods.push_back(line);
        }
    }
    // Mods that were not chosen must not be announced at all, not even as skipped under the same
    // heading.
    EXPECT_EQ(mods.size(), 1u) << one.out;

    // Quiet: what a script opens is all that is left.
    const test::CommandResult quiet =
        Cli({"install", pack.string(), "--game", (dir / "game").string(), "-q"});
    // Also holds if nothing is printed; what matters is that no other kind of line is left.
    for (const std::string& line : Lines(quiet.out)) {
        EXPECT_EQ(line.rfind("ShellExecute: ", 0), 0u) << line;
    }
}

TEST_F(CliOutputTest, FailureSummaryHasOneLinePerFailedMod) {
    // An ini value ends with its line, so the line breaks of the script are written as <nl>. Both
    // mods get the same script, so both fail in the same way.
    const std::string script = "Kopie {<nl>a.txt<nl>}";
    test::WriteFile(
        dir / "modpack.ini",
        "[Info]\r\nTitle=Fehler\r\n[Mod1]\r\nTypeID=1\r\nName=Erster\r\nInstallScript=" + script +
            "\r\n[Mod2]\r\nTypeID=1\r\nName=Zweiter\r\nInstallScript=" + script +
            "\r\n[Typ1]\r\nTypeID=1\r\nName=Alles\r\n");
    const test::CommandResult made =
        Cli({"pack", "create", (dir / "fehler.vexa").string(), "--catalogue",
             (dir / "modpack.ini").string(), "--force"});
    // The install below needs only the pack file, so its existence is checked and the exit code is
    // not.
    ASSERT_TRUE(fs::exists(dir / "fehler.vexa")) << made.err;
    const test::CommandResult r =
        Cli({"install", (dir / "fehler.vexa").string(), "--game", (dir / "game").string()});
    // The summary says that the installation was completed, yet the exit code must still tell a
    // script that mods failed.
    EXPECT_NE(r.code, 0);
    const std::vector<std::string> lines = Lines(r.out);
    const auto summary =
        std::find(lines.begin(), lines.end(),
                  "Installation abgeschlossen, aber bei 2 Mod(s) traten Fehler auf:");
    ASSERT_NE(summary, lines.end()) << r.out;
    // The distance counts the summary line too, so 3 means that two more lines follow and
    // summary[1] and summary[2] can be read.
    ASSERT_GE(lines.end() - summary, 3) << r.out;
    EXPECT_EQ(summary[1].rfind("Erster: ", 0), 0u) << r.out;
    EXPECT_EQ(summary[2].rfind("Zweiter: ", 0), 0u) << r.out;
}

TEST_F(CliOutputTest, UndoAndHistoryFindTheGameFolderAsInstallDoes) {
    const fs::path game = dir / "game";
    SetInstallDir(game);
    const std::string found = "game folder: " + game.string() + " (setting SA_InstallDir)";
    // Built once and compared in three places: the exact same line must come from history, from
    // history --json and from undo.
    test::WriteFile(dir / "script.txt",
                    "CreateFolder {\r\n" + WindowsTextOf(game, std::nullopt) + "\r\nneu\r\n}\r\n");
    // Creates one folder in the game, which gives the commands below exactly one run with one
    // change to show and to take back.
    ASSERT_EQ(Cli({"run-script", (dir / "script.txt").string()}).code, 0);

    const test::CommandResult history = Cli({"history"});
    EXPECT_EQ(history.code, 0) << history.err;
    const std::vector<std::string> lines = Lines(history.out);
    // One line for the folder and one for the single run.
    ASSERT_EQ(lines.size(), 2u) << history.out;
    EXPECT_EQ(lines[0], found);
    EXPECT_NE(lines[1].find("script.txt"), std::string::npos) << lines[1];

    const test::CommandResult json = Cli({"history", "--json"});
    // With --json the folder line moves to the error stream; on standard output it would make the
    // document unparsable. The folder is also given inside the document, as gameFolder.
    EXPECT_EQ(json.err, found + "\n");
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["gameFolder"], game.string());
    ASSERT_EQ(doc["runs"].size(), 1u);
    EXPECT_EQ(doc["runs"][0]["changes"], 1);

    const test::CommandResult undo = Cli({"undo"});
    EXPECT_EQ(undo.code, 0) << undo.err;
    const std::vector<std::string> undone = Lines(undo.out);
    ASSERT_EQ(undone.size(), 2u) << undo.out;
    EXPECT_EQ(undone[0], found);
    // The comma and the end of the line pin both number and wording: neither "11 change" nor "1
    // changes" would match.
    EXPECT_TRUE(std::regex_search(undone[1], std::regex(", 1 change$"))) << undone[1];
    EXPECT_FALSE(fs::exists(game / "neu"));
}

TEST_F(CliOutputTest, ImgRemoveOfAMissingNameFailsAndChangesNothing) {
    const fs::path archive = dir / "test.img";
    test::WriteFile(dir / "da.txt", "da");
    ASSERT_EQ(Cli({"img", "create", archive.string()}, false).code, 0);
    ASSERT_EQ(Cli({"img", "add", archive.string(), (dir / "da.txt").string()}, false).code, 0);
    const std::string before = test::ReadFile(archive);
    // One name exists, in another case, and one does not. Only fehlt.txt is reported, so DA.TXT
    // did match da.txt, yet the archive stays the same byte for byte: either all names are removed
    // or none.
    const test::CommandResult r =
        Cli({"img", "remove", archive.string(), "DA.TXT", "fehlt.txt"}, false);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "skav-cli: " + archive.string() + " has no entry named fehlt.txt\n");
    EXPECT_EQ(test::ReadFile(archive), before);
    // The same name twice asks for two entries where there is one, so this fails too and removes
    // nothing.
    EXPECT_EQ(Cli({"img", "remove", archive.string(), "da.txt", "da.txt"}, false).code, 1);
    EXPECT_EQ(test::ReadFile(archive), before);
}

TEST_F(CliOutputTest, HelpNamesWhatIsMeantAndParseErrorsCarryThePrefix) {
    const std::vector<std::vector<std::string>> commands = {
        {"install"},        {"run-script"},    {"plan"},           {"undo"},
        {"history"},        {"cipher"},        {"pack", "create"}, {"pack", "show"},
        {"img", "extract"}, {"img", "remove"}, {"ini", "get"},     {"game", "detect"},
        {"game", "check"},  {"match"},
    };
    for (std::vector<std::string> command : commands) {
        SCOPED_TRACE(command[0]);
        command.push_back("--help");
        // Called without --app-folder, since img, ini and match do not take it.
        const test::CommandResult r = Cli(command, false);
        EXPECT_EQ(r.code, 0);
        for (const std::string& line : Lines(r.out)) {
            // TEXT, UINT and INT are the type names CLI11 prints when an option has no metavar of
            // its own. Lines about --password are exempt. The word boundaries keep longer words
            // that merely contain INT from matching.
            if (line.find("--password") == std::string::npos) {
                EXPECT_FALSE(std::regex_search(line, std::regex("\\b(TEXT|UINT|INT)\\b"))) << line;
            }
        }
    }
    // A flag shows no metavar: "--wait SECONDS" read as if it took a number.
    const std::string installHelp = Cli({"install", "--help"}, false).out;
    EXPECT_NE(installHelp.find("--game DIR"), std::string::npos);
    // Each flag is searched with one trailing blank. What follows must be more padding or CLI11's
    // "Needs" note: after "--wait " a further blank passes, while the S of SECONDS fails.
    for (const char* flag : {"--wait ", "--force ", "--quiet ", "--json ", "--help "}) {
        for (const std::string& line : Lines(installHelp + Cli({"undo", "--help"}, false).out)) {
            const std::size_t at = line.find(flag);
            // A flag that only one of the two commands has is simply not found in the other's
            // lines, so the two help texts can be checked together.
            if (at != std::string::npos) {
                EXPECT_TRUE(std::regex_search(line.substr(at + std::string(flag).size()),
                                              std::regex("^(\\s|Needs)")))
                    << line;
            }
        }
    }
    EXPECT_NE(installHelp.find("130 (143)"), std::string::npos);

    // A call that cannot be parsed ends in 2, like one with a missing file. Only the start of the
    // message is compared, so CLI11 may add more after it.
    const test::CommandResult missing = Cli({"install"}, false);
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err.rfind("skav-cli: PACK is required\n", 0), 0u) << missing.err;
    // The pack exists, so the unknown option is the only thing wrong with this call.
    const test::CommandResult unknown = Cli({"install", pack.string(), "--nope"}, false);
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err.rfind("skav-cli: ", 0), 0u) << unknown.err;
}

}  // namespace
}  // namespace skav
