// skav-cli install / undo / history on the demo pack, as a player would run
// them, including installs killed at every journaled change.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "core/modpack/mod_pack.h"
#include "core/modpack/pack_writer.h"
#include "core/script/engine_fixture.h"
#include "core/undo/journal_format.h"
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

struct Outcome {
    bool killed = false;
    int code = -1;
    std::string out;
};

class UndoCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path demo = SKAV_DEMO_DIR;
        if (!fs::exists(demo / "demo.vexa") || !fs::is_directory(demo / "game")) {
            GTEST_SKIP() << "no demo pack built in " << demo;
        }
        pack_ = demo / "demo.vexa";
        fs::copy(demo / "game", Game(), fs::copy_options::recursive);
        fs::create_directories(dir_ / "app");
        original_ = test::GameTree(Game());
    }

    fs::path Game() const { return dir_ / "game"; }

    Outcome Cli(const std::string& args, const std::string& env = {}) {
        const std::string cmd = env + (env.empty() ? "" : " ") + Quote(SKAV_CLI_PATH) + " " + args +
                                " 2>" + Quote((dir_ / "stderr.txt").string());
        std::FILE* p = ::popen(cmd.c_str(), "r");
        Outcome o;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
            o.out.append(buf, n);
        }
        const int status = ::pclose(p);
        o.killed = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                   (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return o;
    }
    std::string Stderr() const { return test::ReadFile(dir_ / "stderr.txt"); }

    Outcome Install(const std::string& extra = {}, const std::string& env = {}) {
        return Cli("install " + Quote(pack_.string()) + " --game " + Quote(Game().string()) +
                       " --app-folder " + Quote((dir_ / "app").string()) + " " + extra,
                   env);
    }
    Outcome InstallPack(const fs::path& pack) {
        return Cli("install " + Quote(pack.string()) + " --game " + Quote(Game().string()) +
                   " --app-folder " + Quote((dir_ / "app").string()));
    }
    Outcome Undo(const std::string& extra = {}) {
        return Cli("undo --game " + Quote(Game().string()) + " " + extra);
    }
    Outcome History() { return Cli("history --game " + Quote(Game().string())); }

    test::TempDir dir_;
    fs::path pack_;
    test::Tree original_;
};

TEST_F(UndoCliTest, DemoInstallThenUndoIsIdentical) {
    ASSERT_EQ(Install().code, 0) << Stderr();
    ASSERT_NE(test::TreeDiff(test::GameTree(Game()), original_), "");
    const Outcome h = History();
    EXPECT_EQ(h.code, 0);
    EXPECT_EQ(h.out.rfind("000001\t", 0), 0u) << h.out;
    EXPECT_NE(h.out.find("SKAV-Demo-Modpack"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("\tcomplete\t-\n"), std::string::npos) << h.out;

    const Outcome u = Undo();
    ASSERT_EQ(u.code, 0) << Stderr();
    EXPECT_EQ(u.out.rfind("Undone: run 000001", 0), 0u) << u.out;
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
    EXPECT_NE(History().out.find("\tcomplete\tundone\n"), std::string::npos);
    EXPECT_EQ(Undo().out, "Nothing to undo.\n");
}

TEST_F(UndoCliTest, EarlierRunIsUndoneOnlyWithTheLaterRunThatChangedItsFiles) {
    ASSERT_EQ(Install().code, 0) << Stderr();
    // The same files again; the line the first run removed is gone, so that
    // edit fails and the run ends with exit code 4.
    ASSERT_EQ(Install().code, 4) << Stderr();
    const Outcome h = History();
    EXPECT_NE(h.out.find("000001\t"), std::string::npos);
    EXPECT_NE(h.out.find("\tcomplete\t-\t000002\n"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("\tcomplete\t-\n"), std::string::npos) << h.out;  // run 2

    const test::Tree twice = test::GameTree(Game());
    EXPECT_EQ(Undo("--run 1").code, 1);
    EXPECT_NE(Stderr().find("000002"), std::string::npos) << Stderr();
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), twice), "");
    EXPECT_EQ(Undo("--with-later").code, 2);

    const Outcome u = Undo("--run 000001 --with-later");
    ASSERT_EQ(u.code, 0) << Stderr();
    EXPECT_EQ(u.out.rfind("Undone: run 000002", 0), 0u) << u.out;
    EXPECT_NE(u.out.find("\nUndone: run 000001"), std::string::npos) << u.out;
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
    EXPECT_EQ(Undo("--run 9").code, 2);
}

TEST_F(UndoCliTest, DemoKilledAtEveryJournaledChange) {
    std::size_t points = 0;
    for (const char* variable : {"SKAV_UNDO_ABORT_BEFORE", "SKAV_UNDO_ABORT_AT"}) {
        for (int k = 1;; ++k) {
            const std::string where = std::string(variable) + "=" + std::to_string(k);
            const Outcome run = Install({}, where);
            if (!run.killed) {
                ASSERT_EQ(run.code, 0) << where << ": " << Stderr();
                ASSERT_EQ(Undo().code, 0) << Stderr();
                ASSERT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
                break;
            }
            ++points;
            if (points == 1) {
                const Outcome refused = Install();
                EXPECT_EQ(refused.code, 1);
                EXPECT_NE(Stderr().find("--keep-interrupted"), std::string::npos) << Stderr();
            }
            ASSERT_EQ(Undo().code, 0) << where << ": " << Stderr();
            ASSERT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "") << where;
        }
    }
    std::cout << "[ kill points ] " << points << " in demo installs\n";
    EXPECT_GT(points, 20u);
}

// A run whose last step stopped its script ended, but not as it should have:
// history says "failed", not "complete"; undo takes it back as any other.
TEST_F(UndoCliTest, HistoryTellsARunWhoseLastStepFailed) {
    test::WriteFile(dir_ / "script.txt",
                    "AddLine {\r\ndata\\gta.dat\r\nIDE*\r\nneu\r\n}\r\n"
                    "RebuildIMG {\r\nmodels\\missing.img\r\n}\r\n");
    EXPECT_EQ(Cli("run-script " + Quote((dir_ / "script.txt").string()) + " --game " +
                  Quote(Game().string()) + " --app-folder " + Quote((dir_ / "app").string()))
                  .code,
              3)
        << Stderr();
    const Outcome h = History();
    EXPECT_NE(h.out.find("\tfailed\t-\n"), std::string::npos) << h.out;
    ASSERT_EQ(Undo().code, 0) << Stderr();
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
}

TEST_F(UndoCliTest, UndoRefusesAChangedFileUnlessForced) {
    ASSERT_EQ(Install().code, 0) << Stderr();
    test::WriteFile(Game() / "data/gta.dat", "the player's own\r\n");
    EXPECT_EQ(Undo().code, 1);
    EXPECT_NE(Stderr().find("data/gta.dat"), std::string::npos) << Stderr();
    EXPECT_EQ(test::ReadFile(Game() / "data/gta.dat"), "the player's own\r\n");
    EXPECT_EQ(Undo("--force").code, 0) << Stderr();
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
}

TEST_F(UndoCliTest, KeepInterruptedLetsTheNextRunGoOn) {
    ASSERT_TRUE(Install({}, "SKAV_UNDO_ABORT_AT=3").killed);
    EXPECT_EQ(Install().code, 1);
    ASSERT_EQ(Install("--keep-interrupted").code, 0) << Stderr();
    const Outcome h = History();
    // The run after it installed over the same files.
    EXPECT_NE(h.out.find("\tinterrupted (kept)\t-\t000002\n"), std::string::npos) << h.out;
    // 4: the line the run before removed is gone, so that text edit fails.
    EXPECT_EQ(Install().code, 4) << "a kept run is not asked about again";
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Undo().code, 0) << Stderr();
    }
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
    EXPECT_EQ(Cli("history --game " + Quote(Game().string()) + " --prune 1").code, 0);
    EXPECT_EQ(History().out.rfind("000003\t", 0), 0u);
}

TEST_F(UndoCliTest, InstallFailsWhenTheCatalogueCannotBeRead) {
    const fs::path missing = dir_ / "missing.vexa";
    test::MakeArchive(missing, {{"x.dff", "x"}});
    const fs::path pastEnd = dir_ / "past_end.vexa";
    test::MakeArchive(pastEnd, {{"modpack.ini", std::string(100, 'c')}});
    std::string bytes = test::ReadFile(pastEnd);
    bytes.replace(8, 4, "\xff\xff\xff\x00", 4);  // the entry's offset, in sectors
    test::WriteFile(pastEnd, bytes);
    const fs::path noise = dir_ / "noise.vexa";
    std::string junk(3000, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i) {
        junk[i] = static_cast<char>(i * 37 + i / 7);
    }
    test::MakeArchive(noise, {{"modpack.ini", junk}});
    for (const fs::path& pack : {missing, pastEnd, noise}) {
        const Outcome o = InstallPack(pack);
        EXPECT_EQ(o.code, 1) << pack << ": " << Stderr();
        EXPECT_NE(Stderr().find("no readable catalogue"), std::string::npos) << Stderr();
        EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "") << pack;
        EXPECT_TRUE(undo::ListRuns(Game()).empty()) << pack;
    }
}

// Pack texts, script texts and journal texts must not steer the terminal.
TEST_F(UndoCliTest, PackAndJournalTextsReachTheTerminalWithoutControls) {
    const std::string esc = "\x1b]0;owned\x07\x1b[2J\x9d";
    const std::string catalogue =
        "[Info]\r\nTitle=T" + esc + "itle\r\n[Mod1]\r\nTypeID=1\r\nName=M" + esc +
        "od\r\nDescription=D" + esc + "\r\nInstallScript=AddLine {<nl>data\\gta.dat<nl>IDE*<nl>n" +
        esc + "eu<nl>}<nl>Delete {<nl>g" + esc + "one\\x.txt<nl>}\r\n[Typ1]\r\nTypeID=1\r\nName=C" +
        esc + "\r\nDescription=E" + esc + "\r\n";
    const fs::path pack = dir_ / "escapes.vexa";
    WritePack(pack, catalogue, kDefaultPackPassword, {});
    std::string shown;
    const auto run = [&](const Outcome& o) { shown += o.out + Stderr(); };
    run(InstallPack(pack));
    run(Cli("pack show " + Quote(pack.string())));
    run(History());
    run(Undo());
    auto control = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\n' && c != '\t') || u == 0x7F;
    };
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), control), 0) << shown;
    EXPECT_EQ(shown.find("\xc2\x9d"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Title"), std::string::npos) << shown;
}

}  // namespace
}  // namespace skav
