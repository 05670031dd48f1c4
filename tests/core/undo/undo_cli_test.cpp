// skav-cli install / undo / history on the demo pack, as a player would run
// them, including installs killed at every journaled change.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "core/app/temp_claim.h"
#include "core/modpack/mod_pack.h"
#include "core/modpack/pack_writer.h"
#include "core/script/engine_fixture.h"
#include "core/undo/game_lock.h"
#include "core/undo/journal_format.h"
#include "core/undo/undo_run.h"
#include "support/temp_dir.h"
#include "undo_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

// Quotes a string for the shell. A single quote inside closes the quoted part, is added escaped
// and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// How one command ended. `code` stays -1 when the shell itself died from a signal, so look at
// `killed` before `code`.
struct Outcome {
    bool killed = false;
    int code = -1;
    std::string out;
};

// Runs the real program through the shell on a private copy of the demo game. SetUp records the
// tree before the first run in original_, and the tests compare against it after undo. Without a
// built demo the tests are skipped.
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

    // `args` goes to the shell as it is, so paths in it must already be quoted. `env` is put in
    // front as NAME=value and holds for this one command.
    Outcome Cli(const std::string& args, const std::string& env = {}) {
        // The error output goes to one file that the next call overwrites, so Stderr() tells of
        // the latest command.
        const std::string cmd = env + (env.empty() ? "" : " ") + Quote(SKAV_CLI_PATH) + " " + args +
                                " 2>" + Quote((dir_ / "stderr.txt").string());
        std::FILE* p = ::popen(cmd.c_str(), "r");
        Outcome o;
        char buf[4096];
        // The output is read to its end before pclose waits; otherwise a program that fills the
        // pipe would block and the wait would not end.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
            o.out.append(buf, n);
        }
        const int status = ::pclose(p);
        // Two forms of the same kill: if the shell replaced itself with the program, the signal
        // shows directly; if it stayed as the parent, it exits with 128 + 9 = 137.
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
    // Without this check an install that did nothing would pass the comparison after undo.
    ASSERT_NE(test::TreeDiff(test::GameTree(Game()), original_), "");
    const Outcome h = History();
    EXPECT_EQ(h.code, 0);
    // rfind with position 0 tests for a prefix: the listing has to begin with this run.
    EXPECT_EQ(h.out.rfind("000001\t", 0), 0u) << h.out;
    EXPECT_NE(h.out.find("SKAV-Demo-Modpack"), std::string::npos) << h.out;
    // The last columns are the state and the undo state. The line break right after "-" shows that
    // no later run is named as built on this one.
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
    // Here a further column follows: run 000002 changed files of run 000001 and so has to be
    // undone with it.
    EXPECT_NE(h.out.find("\tcomplete\t-\t000002\n"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("\tcomplete\t-\n"), std::string::npos) << h.out;  // run 2

    const test::Tree twice = test::GameTree(Game());
    // Exit code 1 is a refusal that names the blocking run and changes nothing; the code 2 for
    // --with-later without --run, and for the unknown run 9 below, is an input error.
    EXPECT_EQ(Undo("--run 1").code, 1);
    EXPECT_NE(Stderr().find("000002"), std::string::npos) << Stderr();
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), twice), "");
    EXPECT_EQ(Undo("--with-later").code, 2);

    const Outcome u = Undo("--run 000001 --with-later");
    ASSERT_EQ(u.code, 0) << Stderr();
    // Output follows the order of the work, so the later run is reported first.
    EXPECT_EQ(u.out.rfind("Undone: run 000002", 0), 0u) << u.out;
    EXPECT_NE(u.out.find("\nUndone: run 000001"), std::string::npos) << u.out;
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
    EXPECT_EQ(Undo("--run 9").code, 2);
}

TEST_F(UndoCliTest, DemoKilledAtEveryJournaledChange) {
    std::size_t points = 0;
    bool refusedOnce = false;
    for (const char* variable : {"SKAV_UNDO_ABORT_BEFORE", "SKAV_UNDO_ABORT_AT"}) {
        // k grows until an install is no longer killed, which means it lies past the last
        // journaled change. The number of kill points thus follows from the demo pack and is not
        // written down here.
        for (int k = 1;; ++k) {
            const std::string where = std::string(variable) + "=" + std::to_string(k);
            const Outcome run = Install({}, where);
            if (!run.killed) {
                // The surviving install has to end normally and is undone again, so that the
                // second variable starts from the original folder as well.
                ASSERT_EQ(run.code, 0) << where << ": " << Stderr();
                ASSERT_EQ(Undo().code, 0) << Stderr();
                ASSERT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
                break;
            }
            ++points;
            // Killed before its first record, a run changed nothing and
            // blocks nothing; the first that did change something refuses
            // the next install.
            if (!undo::ListRuns(Game()).back().Empty && !refusedOnce) {
                // The refused install must leave the interrupted run as it was, because the undo
                // below still has to bring back the original folder.
                refusedOnce = true;
                const Outcome refused = Install();
                EXPECT_EQ(refused.code, 1);
                EXPECT_NE(Stderr().find("--keep-interrupted"), std::string::npos) << Stderr();
            }
            // Also reached after a kill that left an empty run, where undo has to exit with 0 too.
            // The restored folder is the starting point for the next k.
            ASSERT_EQ(Undo().code, 0) << where << ": " << Stderr();
            ASSERT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "") << where;
        }
    }
    std::cout << "[ kill points ] " << points << " in demo installs\n";
    // If the program ignored the two variables, both loops would end at k = 1 with no kill at all;
    // this bound makes that a failure.
    EXPECT_GT(points, 20u);
}

// A run whose last step stopped its script ended, but not as it should have:
// history says "failed", not "complete"; undo takes it back as any other.
TEST_F(UndoCliTest, HistoryTellsARunWhoseLastStepFailed) {
    // The AddLine changes data/gta.dat before RebuildIMG fails on models/missing.img, so the
    // failed run has a change to take back.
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
    // The file no longer holds what the run wrote, so an undo would lose the edit. It is refused,
    // naming the file, and the edit survives until --force gives it up.
    test::WriteFile(Game() / "data/gta.dat", "the player's own\r\n");
    EXPECT_EQ(Undo().code, 1);
    EXPECT_NE(Stderr().find("data/gta.dat"), std::string::npos) << Stderr();
    EXPECT_EQ(test::ReadFile(Game() / "data/gta.dat"), "the player's own\r\n");
    EXPECT_EQ(Undo("--force").code, 0) << Stderr();
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
}

TEST_F(UndoCliTest, KeepInterruptedLetsTheNextRunGoOn) {
    // Three runs come out of this test: the killed 000001, the kept-going 000002 and 000003 with
    // its failed text edit. The plain install between the first two is refused and takes no
    // number.
    ASSERT_TRUE(Install({}, "SKAV_UNDO_ABORT_AT=3").killed);
    EXPECT_EQ(Install().code, 1);
    ASSERT_EQ(Install("--keep-interrupted").code, 0) << Stderr();
    const Outcome h = History();
    // The run after it installed over the same files.
    EXPECT_NE(h.out.find("\tinterrupted (kept)\t-\t000002\n"), std::string::npos) << h.out;
    // 4: the line the run before removed is gone, so that text edit fails.
    EXPECT_EQ(Install().code, 4) << "a kept run is not asked about again";
    // One undo for each of the three runs, newest first; the kept interrupted run is the last to
    // go back.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Undo().code, 0) << Stderr();
    }
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
    // Pruning to one run keeps the newest, so the listing now opens with 000003.
    EXPECT_EQ(Cli("history --game " + Quote(Game().string()) + " --prune 1").code, 0);
    EXPECT_EQ(History().out.rfind("000003\t", 0), 0u);
}

TEST_F(UndoCliTest, InstallFailsWhenTheCatalogueCannotBeRead) {
    // Three ways to have no catalogue: the pack has no modpack.ini, its modpack.ini lies past the
    // end of the file, or its bytes are no catalogue text.
    const fs::path missing = dir_ / "missing.vexa";
    test::MakeArchive(missing, {{"x.dff", "x"}});
    const fs::path pastEnd = dir_ / "past_end.vexa";
    test::MakeArchive(pastEnd, {{"modpack.ini", std::string(100, 'c')}});
    std::string bytes = test::ReadFile(pastEnd);
    // Read as little-endian this is 0x00FFFFFF, or 16777215 sectors, far beyond this small file.
    // The explicit length 4 keeps the final zero byte, at which a plain C string would end.
    bytes.replace(8, 4, "\xff\xff\xff\x00", 4);  // the entry's offset, in sectors
    test::WriteFile(pastEnd, bytes);
    const fs::path noise = dir_ / "noise.vexa";
    std::string junk(3000, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i) {
        // A fixed formula gives the same noise in each test run. The cast keeps the low eight
        // bits: i = 7 gives 259 + 1 = 260, stored as 4.
        junk[i] = static_cast<char>(i * 37 + i / 7);
    }
    test::MakeArchive(noise, {{"modpack.ini", junk}});
    for (const fs::path& pack : {missing, pastEnd, noise}) {
        const Outcome o = InstallPack(pack);
        EXPECT_EQ(o.code, 1) << pack << ": " << Stderr();
        EXPECT_NE(Stderr().find("no readable catalogue"), std::string::npos) << Stderr();
        // The failure has to come before the journal is opened: the game files are unchanged and
        // no run is listed, not even an empty one.
        EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "") << pack;
        EXPECT_TRUE(undo::ListRuns(Game()).empty()) << pack;
    }
}

// Pack texts, script texts and journal texts must not steer the terminal.
TEST_F(UndoCliTest, PackAndJournalTextsReachTheTerminalWithoutControls) {
    // Terminal sequences: ESC ] 0 ; text BEL sets the window title, ESC [ 2 J clears the screen,
    // and the byte 0x9D is the one-byte form of ESC ].
    const std::string esc = "\x1b]0;owned\x07\x1b[2J\x9d";
    const std::string catalogue =
        "[Info]\r\nTitle=T" + esc + "itle\r\n[Mod1]\r\nTypeID=1\r\nName=M" + esc +
        "od\r\nDescription=D" + esc + "\r\nInstallScript=AddLine {<nl>data\\gta.dat<nl>IDE*<nl>n" +
        esc + "eu<nl>}<nl>Delete {<nl>g" + esc + "one\\x.txt<nl>}\r\n[Typ1]\r\nTypeID=1\r\nName=C" +
        esc + "\r\nDescription=E" + esc + "\r\n";
    const fs::path pack = dir_ / "escapes.vexa";
    WritePack(pack, catalogue, kDefaultPackPassword, {});
    std::string shown;
    // The command has finished by the time the body runs, so Stderr() still belongs to `o` and
    // both streams are collected.
    const auto run = [&](const Outcome& o) { shown += o.out + Stderr(); };
    run(InstallPack(pack));
    run(Cli("pack show " + Quote(pack.string())));
    run(History());
    run(Undo());
    // Line feed and tab are part of normal output and allowed; a carriage return counts as a
    // control. The cast avoids negative values for bytes from 0x80 up, which would otherwise pass
    // as less than 0x20.
    auto control = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\n' && c != '\t') || u == 0x7F;
    };
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), control), 0) << shown;
    // In UTF-8 the control U+009D is the two bytes C2 9D, which the count above does not see
    // because both are above 0x7F.
    EXPECT_EQ(shown.find("\xc2\x9d"), std::string::npos) << shown;
    // The catalogue splits the title into T, the sequences and itle. The word is whole once the
    // sequences are gone together with their printable parts, such as 0;owned.
    EXPECT_NE(shown.find("Title"), std::string::npos) << shown;
}

// Runs the shell command line `cmd` (stdout and stderr to files in dir) in
// the background; Finish waits for it.
struct Background {
    pid_t pid = -1;
    // Waits for the child and collects its status, so call it once per child. Death by a signal is
    // given as 128 + its number, as a shell does: SIGINT, 2, gives 130, the same as a normal exit
    // with 130.
    int Finish() const {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// The command is started with exec, so the shell is replaced and `pid` is the program itself; a
// signal sent to it reaches the program and not a shell in front of it.
Background Spawn(const std::string& cmd) {
    // Buffered output is written out before the fork, since the child gets a copy of the buffers
    // and could print it a second time.
    std::fflush(nullptr);
    Background b;
    b.pid = ::fork();
    if (b.pid == 0) {
        ::execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return b;
}

// Adds commands that run in the background, for tests with several writers on one game folder.
// Each command has a tag that names its error file, so that messages of programs running at the
// same time stay apart.
class GameFolderWriterTest : public UndoCliTest {
protected:
    // The app folder depends on the tag too, so two installs share the game folder but not their
    // working files, and what they compete for is the game folder.
    std::string InstallCmd(const std::string& tag, const std::string& extra = {}) const {
        return Quote(SKAV_CLI_PATH) + " install " + Quote(pack_.string()) + " --game " +
               Quote(Game().string()) + " --app-folder " + Quote((dir_ / ("app-" + tag)).string()) +
               " " + extra + " >/dev/null 2>" + Quote((dir_ / (tag + ".err")).string());
    }
    std::string UndoCmd(const std::string& tag) const {
        return Quote(SKAV_CLI_PATH) + " undo --game " + Quote(Game().string()) + " >/dev/null 2>" +
               Quote((dir_ / (tag + ".err")).string());
    }
    std::string Err(const std::string& tag) const { return test::ReadFile(dir_ / (tag + ".err")); }
    // Undoes every run, newest first; the folder must be the original again.
    void ExpectEveryRunUndoes(const std::string& where) {
        // Completeness is checked for the whole list before the first undo, which would change
        // what the journals say.
        for (const undo::RunInfo& r : undo::ListRuns(Game())) {
            EXPECT_TRUE(r.Complete) << where << ": run " << r.Id << " " << r.Problem;
        }
        // Undone runs stay listed, so the count holds while the loop runs. For runs undone earlier
        // there are spare passes, in which undo finds nothing and still exits with 0.
        for (std::size_t i = 0; i < undo::ListRuns(Game()).size(); ++i) {
            ASSERT_EQ(Undo().code, 0) << where << ": " << Stderr();
        }
        EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "") << where;
    }
};

// The window and skav-cli, or two windows, installing into one game folder
// at the same moment: one of them runs, the other changes nothing and says
// who is at work; every run listed is whole and undoes exactly.
TEST_F(GameFolderWriterTest, TwoInstallsAtOnceNeverMix) {
    for (int round = 0; round < 4; ++round) {
        const std::string where = "round " + std::to_string(round);
        // Both are started before either is waited for; waiting in between would run them one
        // after the other.
        const Background a = Spawn(InstallCmd("a"));
        const Background b = Spawn(InstallCmd("b"));
        const int codeA = a.Finish();
        const int codeB = b.Finish();
        // The demo installed over itself has text edits that fail (exit 4).
        const auto ran = [](int code) { return code == 0 || code == 4; };
        // A program that did not run has to have been refused for the lock, with exit code 1;
        // another failure is not accepted as losing the race.
        for (const auto& [tag, code] : {std::pair{"a", codeA}, std::pair{"b", codeB}}) {
            if (!ran(code)) {
                EXPECT_EQ(code, 1) << where << ": " << Err(tag);
                EXPECT_NE(Err(tag).find("is in use by process "), std::string::npos) << Err(tag);
            }
        }
        // Both may have run, if one finished before the other asked for the folder. Codes 0 and 1
        // mean one run listed, 0 and 4 mean two.
        EXPECT_EQ(undo::ListRuns(Game()).size(), std::size_t(ran(codeA) + ran(codeB))) << where;
        ExpectEveryRunUndoes(where);
        // Undone runs would still be listed, so their folders are removed to let the next round
        // count from zero.
        for (const undo::RunInfo& r : undo::ListRuns(Game())) {
            fs::remove_all(r.Folder);
        }
    }
}

TEST_F(GameFolderWriterTest, InstallAndUndoAtOnceNeverMix) {
    for (int round = 0; round < 4; ++round) {
        const std::string where = "round " + std::to_string(round);
        // Gives the undo a run to take back, whichever of the two programs gets the folder first.
        ASSERT_EQ(Install().code, 0) << Stderr();
        const Background a = Spawn(InstallCmd("a"));
        const Background u = Spawn(UndoCmd("u"));
        const int codeA = a.Finish();
        const int codeU = u.Finish();
        // The demo installed over itself has text edits that fail (exit 4).
        EXPECT_TRUE(codeA == 0 || codeA == 4 ||
                    (codeA == 1 && Err("a").find("is in use") != std::string::npos))
            << where << ": " << Err("a");
        EXPECT_TRUE(codeU == 0 || (codeU == 1 && Err("u").find("is in use") != std::string::npos))
            << where << ": " << Err("u");
        for (const undo::RunInfo& r : undo::ListRuns(Game())) {
            EXPECT_TRUE(r.Complete) << where << ": run " << r.Id;
        }
        // How many runs are left to undo depends on who came first, so this goes on until undo
        // says there is nothing more, instead of counting.
        while (true) {
            const Outcome o = Undo();
            ASSERT_EQ(o.code, 0) << where << ": " << Stderr();
            if (o.out == "Nothing to undo.\n") {
                break;
            }
        }
        EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "") << where;
        for (const undo::RunInfo& r : undo::ListRuns(Game())) {
            fs::remove_all(r.Folder);
        }
    }
}

// While another process holds the game folder, a run is refused at once
// naming it, or waits with --wait and then runs whole.
TEST_F(GameFolderWriterTest, BusyFolderIsRefusedNamingTheHolderOrWaitedFor) {
    // The test process itself holds the lock, so its own process number is the one the refusal has
    // to name. The optional allows releasing and taking the lock in the middle of the test.
    std::optional<undo::GameFolderLock> held(
        undo::GameFolderLock::Take(Game(), undo::LockMode::Exclusive, {}));
    EXPECT_EQ(Install().code, 1);
    EXPECT_NE(Stderr().find("is in use by process " + std::to_string(::getpid())),
              std::string::npos)
        << Stderr();
    EXPECT_NE(Stderr().find("--wait"), std::string::npos) << Stderr();
    EXPECT_EQ(Undo().code, 1);
    // Prune removes run folders, so it counts as a writer and is refused as well.
    EXPECT_EQ(Cli("history --game " + Quote(Game().string()) + " --prune 0").code, 1);
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
    // A refused writer does not even make the journal folder.
    EXPECT_FALSE(fs::exists(Game() / ".skav-undo"));

    const Background waiting = Spawn(InstallCmd("w", "--wait"));
    ::usleep(300 * 1000);
    // After 300 ms the waiting install has not opened a run; it may start its journal once it has
    // the lock.
    EXPECT_EQ(undo::ListRuns(Game()).size(), 0u);
    held.reset();
    EXPECT_EQ(waiting.Finish(), 0) << Err("w");
    EXPECT_NE(Err("w").find("waiting"), std::string::npos) << Err("w");
    ExpectEveryRunUndoes("after --wait");

    // Ctrl-C ends the wait as it stops a run: exit 130, nothing changed.
    held.emplace(undo::GameFolderLock::Take(Game(), undo::LockMode::Exclusive, {}));
    const test::Tree before = test::GameTree(Game());
    // The lock is held again, so this install is still waiting when the signal comes, and the
    // snapshot must match afterwards.
    const Background stopped = Spawn(InstallCmd("s", "--wait"));
    ::usleep(300 * 1000);
    ::kill(stopped.pid, SIGINT);
    EXPECT_EQ(stopped.Finish(), 130) << Err("s");
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), before), "");
}

// Run folders without a readable header (a kill as the journal opened, in
// older versions) changed nothing: listed as "empty", they block nothing and
// go with the next undo, and prune never keeps one in place of a good one.
TEST_F(GameFolderWriterTest, RunFoldersWithoutHeaderAreEmptyAndBlockNothing) {
    ASSERT_EQ(Install().code, 0) << Stderr();
    const test::Tree installed = test::GameTree(Game());
    // Three states without a whole header: no journal file, an empty one, and one that stops after
    // the id.
    fs::create_directories(Game() / ".skav-undo/000002");
    test::WriteFile(Game() / ".skav-undo/000003/journal.txt", "");
    test::WriteFile(Game() / ".skav-undo/000004/journal.txt", "SKAV-UNDO\t1\nid\t000004\n");
    const Outcome h = History();
    for (const char* id : {"000002", "000003", "000004"}) {
        // Cuts out the line of this run, so that "empty" in another run's line cannot satisfy the
        // check.
        const std::size_t at = h.out.find(std::string(id) + "\t");
        ASSERT_NE(at, std::string::npos) << h.out;
        EXPECT_NE(h.out.substr(at, h.out.find('\n', at) - at).find("\tempty\t"), std::string::npos)
            << h.out;
    }
    // The one run kept is 000001, although three empty folders have higher numbers: they do not
    // count towards the number to keep.
    EXPECT_EQ(Cli("history --game " + Quote(Game().string()) + " --prune 1").code, 0) << Stderr();
    const std::vector<undo::RunInfo> left = undo::ListRuns(Game());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Id, "000001");
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), installed), "");

    // An empty folder newer than the last real run. Undo has to pass over it to reach 000001 and
    // remove it as well.
    fs::create_directories(Game() / ".skav-undo/000007");
    const Outcome u = Undo();
    ASSERT_EQ(u.code, 0) << Stderr();
    EXPECT_EQ(u.out.rfind("Undone: run 000001", 0), 0u) << u.out;
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
    EXPECT_FALSE(fs::exists(Game() / ".skav-undo/000007"));
    // The same clean-up is expected when an install starts, not just on undo.
    fs::create_directories(Game() / ".skav-undo/000008");
    ASSERT_EQ(Install().code, 0) << Stderr();
    EXPECT_FALSE(fs::exists(Game() / ".skav-undo/000008"));
}

// A journal folder that is a link (a copied or downloaded game folder) is
// not the game folder's: install, undo and prune refuse it and touch nothing
// it points at.
TEST_F(GameFolderWriterTest, JournalFolderThatIsALinkIsRefused) {
    const fs::path elsewhere = dir_ / "elsewhere";
    // The name consists of digits, as run ids do, so a prune that followed the link could take
    // this folder for a run and delete it.
    fs::create_directories(elsewhere / "2019");
    test::WriteFile(elsewhere / "2019/keep.txt", "mine");
    fs::create_directory_symlink(elsewhere, Game() / ".skav-undo");
    const test::Tree outside = test::GameTree(elsewhere);
    const test::Tree before = test::GameTree(Game());
    EXPECT_EQ(Cli("history --game " + Quote(Game().string()) + " --prune 0").code, 1);
    EXPECT_NE(Stderr().find("is not a folder of the game folder"), std::string::npos) << Stderr();
    EXPECT_EQ(Install().code, 1);
    EXPECT_NE(Stderr().find(".skav-undo"), std::string::npos) << Stderr();
    // The plan of that install refuses as the install does.
    EXPECT_EQ(Install("--dry-run").code, 1);
    EXPECT_NE(Stderr().find("is not a folder of the game folder"), std::string::npos) << Stderr();
    EXPECT_EQ(Undo().code, 1);
    EXPECT_EQ(test::GameTree(elsewhere), outside);
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), before), "");

    // A run folder that is a link.
    fs::remove(Game() / ".skav-undo");
    fs::create_directories(Game() / ".skav-undo");
    // Now the journal folder is real and the link sits one level deeper, under a valid run id; the
    // commands have to refuse that as well.
    fs::create_directory_symlink(elsewhere / "2019", Game() / ".skav-undo/000005");
    EXPECT_EQ(Install().code, 1);
    EXPECT_NE(Stderr().find("is a link"), std::string::npos) << Stderr();
    EXPECT_EQ(Install("--dry-run").code, 1);
    EXPECT_NE(Stderr().find("is a link"), std::string::npos) << Stderr();
    EXPECT_EQ(Cli("history --game " + Quote(Game().string()) + " --prune 0").code, 1);
    EXPECT_EQ(Undo().code, 1);
    EXPECT_EQ(test::GameTree(elsewhere), outside);
}

// undo --run 1 --with-later checks both runs before it undoes either: a file
// of run 1 changed by hand refuses the whole chain, named, with run 2 intact.
TEST_F(GameFolderWriterTest, WithLaterRefusesTheChainBeforeUndoingAny) {
    const auto script = [&](const std::string& name, const std::string& text) {
        test::WriteFile(dir_ / name, text);
        return Cli("run-script " + Quote((dir_ / name).string()) + " --game " +
                   Quote(Game().string()) + " --app-folder " + Quote((dir_ / "app").string()));
    };
    // Written before original_ is taken again, so that the comparison at the end expects this file
    // to be present and empty.
    test::WriteFile(Game() / "readme/one.txt", "");
    original_ = test::GameTree(Game());
    // Run 1 edits two files and run 2 just data/gta.dat. That makes run 2 depend on run 1, while
    // the edit by hand below hits a file which run 1 alone touched.
    ASSERT_EQ(script("one.txt",
                     "AddLine {\r\ndata\\gta.dat\r\nIDE*\r\neins\r\n}\r\n"
                     "AddLine {\r\nreadme\\one.txt\r\n-\r\neins\r\n}\r\n")
                  .code,
              0)
        << Stderr();
    ASSERT_EQ(script("two.txt", "AddLine {\r\ndata\\gta.dat\r\nIDE*\r\nzwei\r\n}\r\n").code, 0)
        << Stderr();
    test::WriteFile(Game() / "readme/one.txt", "by hand\r\n");
    const test::Tree before = test::GameTree(Game());
    EXPECT_EQ(Undo("--run 1 --with-later").code, 1);
    EXPECT_NE(Stderr().find("000001"), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("readme/one.txt"), std::string::npos) << Stderr();
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), before), "");
    // Run 2 would be undone first and has no conflict of its own, so a check made run by run would
    // already have taken it back here.
    for (const undo::RunInfo& r : undo::ListRuns(Game())) {
        EXPECT_FALSE(r.Undone || r.UndoStarted) << r.Id;
    }
    EXPECT_EQ(Undo("--run 1 --with-later --force").code, 0) << Stderr();
    EXPECT_EQ(test::TreeDiff(test::GameTree(Game()), original_), "");
}

// A --game folder that `game check` refuses (a mistyped one) gets nothing.
TEST_F(GameFolderWriterTest, FolderWithoutTheGameIsRefused) {
    const fs::path wrong = dir_ / "home";
    // The folder has the file the script edits, so the refusal comes from the missing gta_sa.exe
    // and not from a missing target. The last command shows this: with --no-game-check the same
    // script works.
    fs::create_directories(wrong / "data");
    test::WriteFile(wrong / "data/gta.dat", "IDE x\r\n");
    test::WriteFile(dir_ / "s.txt", "AddLine {\r\ndata\\gta.dat\r\nIDE*\r\nneu\r\n}\r\n");
    const std::string at =
        " --game " + Quote(wrong.string()) + " --app-folder " + Quote((dir_ / "app").string());
    for (const std::string& cmd :
         {"install " + Quote(pack_.string()) + at, "plan " + Quote(pack_.string()) + at,
          "run-script " + Quote((dir_ / "s.txt").string()) + at,
          "undo --game " + Quote(wrong.string())}) {
        EXPECT_EQ(Cli(cmd).code, 2) << cmd;
        EXPECT_NE(Stderr().find(wrong.string() + " holds no gta_sa.exe"), std::string::npos)
            << cmd << ": " << Stderr();
        // Checked after each command, so that a change is blamed on the command that made it.
        EXPECT_EQ(test::ReadFile(wrong / "data/gta.dat"), "IDE x\r\n") << cmd;
        EXPECT_FALSE(fs::exists(wrong / ".skav-undo")) << cmd;
    }
    EXPECT_EQ(Cli("run-script " + Quote((dir_ / "s.txt").string()) + at + " --no-game-check").code,
              0)
        << Stderr();
    EXPECT_EQ(test::ReadFile(wrong / "data/gta.dat"), "IDE x\r\nneu\r\n");
}

// An install piped into `head`, or with its output closed, runs to its end.
TEST_F(GameFolderWriterTest, ClosedOutputDoesNotStopTheRun) {
    const std::string run = Quote(SKAV_CLI_PATH) + " install " + Quote(pack_.string()) +
                            " --game " + Quote(Game().string()) + " --app-folder " +
                            Quote((dir_ / "app").string());
    // PIPESTATUS is a bash feature, hence bash and not sh. Without it the pipeline would give the
    // exit code of head and hide that of the install.
    const std::string piped = "bash -c " + Quote(run +
                                                 " 2>/dev/null | head -c 1 >/dev/null; exit "
                                                 "${PIPESTATUS[0]}");
    // The second form closes both output streams before the program starts, so its writes fail
    // from the beginning.
    for (const std::string& cmd : {piped, run + " >&- 2>&-"}) {
        // std::system returns a wait status, which holds the exit code in its second byte.
        EXPECT_EQ(std::system(cmd.c_str()) >> 8, 0) << cmd;
        const std::vector<undo::RunInfo> runs = undo::ListRuns(Game());
        ASSERT_EQ(runs.size(), 1u) << cmd;
        EXPECT_TRUE(runs[0].Complete) << cmd;
        ExpectEveryRunUndoes(cmd);
        // Removed so that the second command again finds a journal with one run.
        fs::remove_all(runs[0].Folder);
    }
}

// Ctrl-C stops the run at the next line: what was done is journaled as a
// complete run that undoes exactly, and the rest is never started.
TEST_F(GameFolderWriterTest, InterruptStopsBetweenLinesWithACompleteJournal) {
    std::string text = "AddLine {\r\ndata\\gta.dat\r\nIDE*\r\neins\r\n}\r\n";
    // Comment lines of three bytes each, 9 MB in all, put time between the two edits, so that the
    // signal can arrive after "eins" and before "zwei".
    for (int i = 0; i < 3000000; ++i) {
        text += ";\r\n";
    }
    text += "AddLine {\r\ndata\\gta.dat\r\nIDE*\r\nzwei\r\n}\r\n";
    test::WriteFile(dir_ / "long.txt", text);
    const Background run = Spawn(
        Quote(SKAV_CLI_PATH) + " run-script " + Quote((dir_ / "long.txt").string()) + " --game " +
        Quote(Game().string()) + " --app-folder " + Quote((dir_ / "app").string()) +
        " >/dev/null 2>" + Quote((dir_ / "int.err").string()));
    // Waits up to 500 times 10 ms, about five seconds, for the journal file, the sign that the run
    // has begun; a signal sent earlier could stop it before the first edit.
    for (int i = 0; i < 500 && !fs::exists(Game() / ".skav-undo/000001/journal.txt"); ++i) {
        ::usleep(10 * 1000);
    }
    ::kill(run.pid, SIGINT);
    EXPECT_EQ(run.Finish(), 128 + SIGINT) << Err("int");
    // The message has to tell the user how to take back the part that was done.
    EXPECT_NE(Err("int").find("skav-cli undo --game"), std::string::npos) << Err("int");
    const std::string gta = test::ReadFile(Game() / "data/gta.dat");
    EXPECT_NE(gta.find("eins"), std::string::npos);
    EXPECT_EQ(gta.find("zwei"), std::string::npos);
    // A stop between lines still closes the journal, so the run does not count as interrupted and
    // will not block the next one.
    EXPECT_FALSE(undo::FindInterruptedRun(Game()).has_value());
    ExpectEveryRunUndoes("interrupted");
}

// What a killed run or a stopped plan left in the temp folder goes at the
// next start, unless another program is using the folder.
TEST_F(GameFolderWriterTest, LeftScratchGoesAtTheNextStart) {
    // The temp folder lies in the app folder that Install() passes, so the planted files are in
    // the way of the installs below.
    const fs::path temp = dir_ / "app/inst_temp";
    const auto plant = [&] {
        test::WriteFile(temp / "big.dff.tmp", std::string(1000, 'x'));
        test::WriteFile(temp / "big.dff", std::string(2000, 'y'));
        test::WriteFile(temp / ".plan-Ab12Cd/models/gta3.img", "z");
    };
    fs::create_directories(temp);
    {
        // The claim lasts to the end of this block and stands for another program at work in the
        // folder; the install has to succeed and leave the planted files alone.
        const TempFolderClaim inUse(temp);
        plant();
        ASSERT_EQ(Install().code, 0) << Stderr();
        EXPECT_TRUE(fs::exists(temp / "big.dff.tmp"));
        EXPECT_TRUE(fs::exists(temp / ".plan-Ab12Cd"));
    }
    // Undone first, because an install over its own result ends with code 4 and not 0.
    ASSERT_EQ(Undo().code, 0) << Stderr();
    ASSERT_EQ(Install().code, 0) << Stderr();
    EXPECT_FALSE(fs::exists(temp / "big.dff.tmp"));
    EXPECT_FALSE(fs::exists(temp / "big.dff"));
    EXPECT_FALSE(fs::exists(temp / ".plan-Ab12Cd"));
}

}  // namespace
}  // namespace skav
