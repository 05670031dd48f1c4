// A journaled `skav-cli run-script` or `install` cut off by a power cut at any
// moment: `skav-cli undo` on what the disk kept gives back the original game
// folder byte for byte, or the run had not changed it yet. A finished run is
// durable.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/script/engine_fixture.h"
#include "support/power_cut.h"
#include "support/temp_dir.h"
#include "undo_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Line edits on two text files and every kind of archive edit, each block of
// archive lines one listed edit: an AddIMG that moves blocks (the first
// sector's directory is full), a ReplaceIMG of two entries, a RemoveIMG that
// closes the directory up, and a RebuildIMG.
const std::vector<std::vector<std::string>> kBlocks = {
    {"AddLine {", "data\\default.ide", "1001, car*", "1003, car3", "}"},
    {"ReplaceLine {", "data\\default.ide", "1002, car2", "1002, fast", "}"},
    {"RemoveLine {", "data\\handling.cfg", "A 1", "-", "}"},
    {"AddIMG {", "models\\full.img", "new1.dff", "new2.txd", "}"},
    {"ReplaceIMG {", "models\\gta3.img", "b.txd", "new2.txd", "}"},
    {"RemoveIMG {", "models\\full.img", "f3.dff", "f40.dff", "}"},
    {"AddIMG {", "models\\gta3.img", "new2.txd", "}"},
    {"RebuildIMG {", "models\\full.img", "}"},
};

// File commands the journal saves by other means (a copy of the file written
// over, a hard link for a delete), run after the blocks above. The delete
// comes last: nothing after it flushes its folder but the journal's end.
std::vector<std::string> FileBlocks(const std::string& game) {
    return {"Copy {", game + "\\data", "new2.txd", "}", "Delete {", game + "\\data\\handling.cfg",
            "}"};
}

std::vector<std::string> Join(std::size_t from, std::size_t to) {
    std::vector<std::string> lines;
    for (std::size_t i = from; i < to; ++i) {
        lines.insert(lines.end(), kBlocks[i].begin(), kBlocks[i].end());
    }
    return lines;
}

std::string CatalogueScript(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) {
        text += (text.empty() ? "" : "<nl>") + l;
    }
    return text;
}

void MakeGame(const fs::path& game) {
    test::WriteFile(game / "gta_sa.exe", "");
    test::WriteFile(game / "data/default.ide", "cars\r\n1001, car1\r\n1002, car2\r\nend\r\n");
    test::WriteFile(game / "data/handling.cfg", "A 1\r\nB 2");
    test::MakeArchive(game / "models/gta3.img",
                      {{"a.dff", "A"}, {"b.txd", std::string(5000, 'b')}});
    std::vector<std::pair<std::string, std::string>> full;
    for (int i = 0; i < 63; ++i) {
        full.emplace_back("f" + std::to_string(i) + ".dff",
                          std::string(100 + 40 * i, 'a' + i % 26));
    }
    test::MakeArchive(game / "models/full.img", full);
}

const std::vector<std::pair<std::string, std::string>> kPackFiles = {
    {"new1.dff", std::string(3000, 'x')}, {"new2.txd", "N2"}, {"b.txd", "B2"}};

class UndoPowerCutTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::power_cut::RecorderAvailable()) {
            GTEST_SKIP() << "strace cannot trace here";
        }
        root_ = fs::canonical(dir_.path()) / "root";
        MakeGame(Game());
        fs::create_directories(root_ / "app");
    }

    fs::path Game() const { return root_ / "game"; }

    // Records the command, then undoes each crash state.
    void ExpectUndoRestores(const std::string& what, const std::vector<std::string>& argv) {
        const test::Tree original = test::GameTree(Game());
        const test::power_cut::Image before = test::power_cut::ImageOf(root_);
        const fs::path log = dir_ / "trace.log";
        ASSERT_EQ(test::power_cut::Record(argv, log), 0);
        const test::Tree finished = test::GameTree(Game());
        ASSERT_NE(finished, original);

        const std::string undo = Quote(SKAV_CLI_PATH) + " undo --game " + Quote(Game().string()) +
                                 " >" + Quote((dir_ / "undo.txt").string()) + " 2>&1";
        std::vector<std::string> failures;
        const auto counts = test::power_cut::ForEachCrashState(
            log, root_, Game(), before,
            [&](const test::power_cut::Image& state) -> std::string {
                test::power_cut::LayOut(state, Game());
                const int status = std::system(undo.c_str());
                const std::string diff = test::TreeDiff(test::GameTree(Game()), original);
                if (diff.empty()) {
                    return "";
                }
                return "after undo (status " + std::to_string(status) + ": " +
                       test::ReadFile(dir_ / "undo.txt") + "): " + diff;
            },
            failures);
        test::power_cut::LayOut(counts.durable, Game());
        EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), finished), "")
            << "the finished run is not durable";
        // Nor is it taken for an interrupted one, which would hold up the next install.
        const std::string history = Quote(SKAV_CLI_PATH) + " history --game " +
                                    Quote(Game().string()) + " >" +
                                    Quote((dir_ / "history.txt").string()) + " 2>&1";
        ASSERT_EQ(std::system(history.c_str()), 0);
        EXPECT_NE(test::ReadFile(dir_ / "history.txt").find("\tcomplete\t"), std::string::npos)
            << test::ReadFile(dir_ / "history.txt");
        std::cout << "[ power cut ] " << what << ": " << counts.states << " crash states at "
                  << counts.barriers << " crash points\n";
        for (const std::string& f : failures) {
            ADD_FAILURE() << f;
        }
    }

    test::TempDir dir_;
    fs::path root_;
};

TEST_F(UndoPowerCutTest, RunScriptIsUndoneFromEveryCrashState) {
    test::MakePack(root_ / "pack.vexa", kPackFiles);
    std::vector<std::string> lines = Join(0, kBlocks.size());
    std::string win = "Z:" + Game().string();  // the game folder as Wine shows it
    std::replace(win.begin(), win.end(), '/', '\\');
    const std::vector<std::string> files = FileBlocks(win);
    lines.insert(lines.end(), files.begin(), files.end());
    test::WriteFile(root_ / "script.txt", test::Lines(lines));
    ExpectUndoRestores(
        "run-script",
        {SKAV_CLI_PATH, "run-script", (root_ / "script.txt").string(), "--game", Game().string(),
         "--pack", (root_ / "pack.vexa").string(), "--app-folder", (root_ / "app").string()});
}

TEST_F(UndoPowerCutTest, InstallIsUndoneFromEveryCrashState) {
    // Two mods (a line edit and a ReplaceIMG; an AddIMG that moves blocks and a
    // RemoveIMG) and an end script that rebuilds.
    const fs::path files = dir_ / "files";
    for (const auto& [name, bytes] : kPackFiles) {
        test::WriteFile(files / name, bytes);
    }
    const std::string catalogue =
        "[Info]\r\nTitle=Test\r\nEndScript=" + CatalogueScript(Join(7, 8)) +
        "\r\n[Mod1]\r\nTypeID=1\r\nName=Eins\r\nInstallScript=" + CatalogueScript(Join(0, 1)) +
        "<nl>" + CatalogueScript(Join(4, 5)) +
        "\r\n[Mod2]\r\nTypeID=1\r\nName=Zwei\r\nInstallScript=" + CatalogueScript(Join(3, 4)) +
        "<nl>" + CatalogueScript(Join(5, 6)) + "\r\n[Typ1]\r\nTypeID=1\r\nName=Alles\r\n";
    test::WriteFile(dir_ / "modpack.ini", catalogue);
    std::string create = Quote(SKAV_CLI_PATH) + " pack create " +
                         Quote((root_ / "pack.vexa").string()) + " --catalogue " +
                         Quote((dir_ / "modpack.ini").string());
    for (const auto& [name, bytes] : kPackFiles) {
        create += " " + Quote((files / name).string());
    }
    ASSERT_EQ(std::system((create + " >/dev/null").c_str()), 0);
    ExpectUndoRestores("install",
                       {SKAV_CLI_PATH, "install", (root_ / "pack.vexa").string(), "--game",
                        Game().string(), "--app-folder", (root_ / "app").string()});
}

}  // namespace
}  // namespace skav
