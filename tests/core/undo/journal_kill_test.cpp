// `skav-cli run-script` killed with SIGKILL at every system call of its
// journal's opening (broken run folders of earlier kills removed, the new run
// folder made under a temporary name, its header, the rename, the flushes) and
// of its closing (the touched files flushed, the end states, "complete"), and
// `skav-cli history --prune` killed at every call it makes in the journal.
// After each kill: history reads every journal and lists a run folder without
// a header as "empty", nothing blocks the next run (but a run interrupted
// after its first change), the next run removes what the kill left, and undo
// of every run, newest first, gives back each earlier state of the game
// folder byte for byte.
//
// A kill as a call that changes no file (a read, a stat, a listing) is
// entered leaves the same files as a kill at the next call: those calls are
// not killed at. Flushes, closes and locks are, but the state a kill leaves
// is checked only when no kill before left the same.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/script/engine_fixture.h"
#include "support/kill_at_call.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "undo_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::kill_at_call::Call;

// The scripts of runs 1, 2 and 3, and of the run after a kill. Each edits
// text lines and an archive that the runs before it edited too, so that an
// undo in the wrong order or of too much shows.
const std::vector<std::vector<std::string>> kRuns = {
    {"AddLine {", "data\\default.ide", "1001, car*", "1003, car3", "}", "AddIMG {",
     "models\\gta3.img", "new1.dff", "}"},
    {"ReplaceLine {", "data\\default.ide", "1002, car2", "1002, fast", "}", "RemoveLine {",
     "data\\handling.cfg", "A 1", "-", "}", "AddIMG {", "models\\gta3.img", "new2.txd", "}"},
    {"ReplaceIMG {", "models\\gta3.img", "b.txd", "}", "AddLine {", "data\\handling.cfg", "B 2",
     "C 3", "}"},
};
const std::vector<std::string> kNext = {
    "AddLine {",   "data\\default.ide", "1001, car*", "1004, car4", "}",
    "RemoveIMG {", "models\\gta3.img",  "a.dff",      "}"};

std::string RunId(std::size_t n) {
    const std::string digits = std::to_string(n);
    return std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

// Calls that change what a file or a folder holds (flushes, closes and locks
// change nothing a later reader sees).
bool ChangesBytes(const Call& c) {
    return !test::kill_at_call::ChangesNoFile(c) && c.name != "fsync" && c.name != "fdatasync" &&
           c.name != "close" && c.name != "flock";
}

// The calls to kill at among calls[from, to).
std::vector<Call> KillPoints(const std::vector<Call>& calls, std::size_t from, std::size_t to) {
    std::vector<Call> points;
    for (std::size_t i = from; i < to && i < calls.size(); ++i) {
        if (!test::kill_at_call::ChangesNoFile(calls[i])) {
            points.push_back(calls[i]);
        }
    }
    return points;
}

// "" when `points` has a call of each of `names`, else the missing ones: the
// trace must show the work the kill points are meant to cover.
std::string Missing(const std::vector<Call>& points, const std::vector<std::string>& names) {
    std::set<std::string> seen;
    for (const Call& c : points) {
        seen.insert(c.name);
    }
    std::string missing;
    for (const std::string& n : names) {
        if (!seen.count(n)) {
            missing += " " + n;
        }
    }
    return missing;
}

class JournalKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::kill_at_call::Available()) {
            GTEST_SKIP() << "strace cannot trace or inject signals here";
        }
        root_ = fs::canonical(dir_.path());
        test::WriteFile(Game() / "gta_sa.exe", "");
        test::WriteFile(Game() / "data/default.ide", "cars\r\n1001, car1\r\n1002, car2\r\nend\r\n");
        test::WriteFile(Game() / "data/handling.cfg", "A 1\r\nB 2");
        test::MakeArchive(Game() / "models/gta3.img",
                          {{"a.dff", "A"}, {"b.txd", std::string(5000, 'b')}});
        test::MakePack(root_ / "pack.vexa",
                       {{"new1.dff", std::string(3000, 'x')}, {"new2.txd", "N2"}, {"b.txd", "B2"}});
        for (std::size_t i = 0; i < kRuns.size(); ++i) {
            test::WriteFile(root_ / (std::to_string(i + 1) + ".txt"), test::Lines(kRuns[i]));
        }
        test::WriteFile(root_ / "next.txt", test::Lines(kNext));
        fs::create_directories(root_ / "app");
        trees_ = {Now()};
    }

    fs::path Game() const { return root_ / "game"; }
    fs::path JournalFolder() const { return Game() / std::string(undo::kJournalFolderName); }
    test::Tree Now() const { return test::GameTree(Game()); }

    std::vector<std::string> RunScript(const std::string& name) const {
        return {SKAV_CLI_PATH,
                "run-script",
                (root_ / name).string(),
                "--game",
                Game().string(),
                "--pack",
                (root_ / "pack.vexa").string(),
                "--app-folder",
                (root_ / "app").string(),
                "--quiet"};
    }
    test::CommandResult Cli(std::vector<std::string> argv) const {
        const std::string program = argv.front();
        argv.erase(argv.begin());
        return test::RunCommand(program, argv);
    }
    test::CommandResult Cli(const std::string& command) const {
        return Cli({SKAV_CLI_PATH, command, "--game", Game().string()});
    }

    // Runs 1 to n, complete; trees_[k] is the folder after run k.
    void CompleteRuns(std::size_t n) {
        for (std::size_t k = 1; k <= n; ++k) {
            ASSERT_EQ(Cli(RunScript(std::to_string(k) + ".txt")).code, 0);
            trees_.push_back(Now());
        }
    }

    // What a kill before the journal's opening was made whole left: a run
    // folder whose journal is empty, and a run folder being made whose
    // header is cut short.
    void PlantBrokenRunFolders(std::size_t id) {
        test::WriteFile(JournalFolder() / RunId(id) / "journal.txt", "");
        test::WriteFile(JournalFolder() / ".new-Ab12Cd" / "journal.txt", "SKAV-UNDO\t1\nid\t0000");
    }

    // The game folder with its journal, kept aside and laid out again before
    // each kill.
    void Save() {
        fs::remove_all(root_ / "saved");
        fs::copy(Game(), root_ / "saved",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    void Restore() {
        fs::remove_all(Game());
        fs::copy(root_ / "saved", Game(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::remove_all(root_ / "app");
        fs::create_directories(root_ / "app");
    }

    // ID -> STATE of each run history lists, with ", " and its UNDO when that
    // is not "-"; what is wrong in `error` when history fails or lists an
    // unreadable journal.
    std::map<std::string, std::string> History(std::string& error) const {
        const test::CommandResult h = Cli("history");
        std::map<std::string, std::string> states;
        if (h.code != 0) {
            error = "history exits " + std::to_string(h.code) + ": " + h.err;
            return states;
        }
        std::size_t at = 0;
        while (at < h.out.size()) {
            std::size_t end = h.out.find('\n', at);
            if (end == std::string::npos) {
                end = h.out.size();
            }
            const std::string line = h.out.substr(at, end - at);
            at = end + 1;
            std::vector<std::string> fields;
            for (std::size_t f = 0;;) {
                const std::size_t tab = line.find('\t', f);
                fields.push_back(line.substr(f, tab - f));
                if (tab == std::string::npos) {
                    break;
                }
                f = tab + 1;
            }
            if (fields.size() < 6) {
                continue;
            }
            states[fields[0]] = fields[4] + (fields[5] == "-" ? "" : ", " + fields[5]);
            if (fields[4] == "unreadable") {
                error = "an unreadable journal: " + h.out;
            }
        }
        return states;
    }

    // Names in the journal folder that are no run: a run folder being made or
    // being removed.
    std::string Leftovers() const {
        std::string names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(JournalFolder(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(".")) {
                names += " " + name;
            }
        }
        return names;
    }

    // With no run left unfinished: the next run works at once, leaves no
    // empty run and no leftover, and undo of every run, newest first, gives
    // back `trees` from the last to the first. "" when all holds.
    std::string NextRunAndUndoAll(const std::vector<test::Tree>& trees) {
        const test::CommandResult next = Cli(RunScript("next.txt"));
        if (next.code != 0) {
            return "the next run exits " + std::to_string(next.code) + ": " + next.err;
        }
        std::string error;
        for (const auto& [id, state] : History(error)) {
            // An interrupted run undone before the next run stays listed.
            if (state != "complete" && state != "interrupted, undone") {
                error += "run " + id + " is " + state + " after the next run; ";
            }
        }
        if (!Leftovers().empty()) {
            error += "left in the journal after the next run:" + Leftovers() + "; ";
        }
        if (Now() == trees.back()) {
            error += "the next run changed nothing; ";
        }
        if (!error.empty()) {
            return error;
        }
        for (std::size_t k = trees.size(); k-- > 0;) {
            const test::CommandResult undo = Cli("undo");
            const std::string diff = test::TreeDiff(Now(), trees[k]);
            if (undo.code != 0 || !diff.empty()) {
                return "undo back to state " + std::to_string(k) + " (exit " +
                       std::to_string(undo.code) + ": " + undo.out + undo.err + "): " + diff;
            }
        }
        const test::CommandResult last = Cli("undo");
        if (last.code != 0 || last.out != "Nothing to undo.\n") {
            return "undo goes on after the oldest run: " + last.out + last.err;
        }
        return "";
    }

    // After a kill of the run that follows the complete runs 1 to
    // trees_.size() - 1: history lists those complete, and every other run as
    // "empty" (which changed nothing) but at most one, the killed run, which
    // is "complete", or "interrupted" (then the next run is refused, changing
    // nothing, until undo takes the interrupted run back).
    std::string CheckKilledRun() {
        std::string error;
        const std::map<std::string, std::string> states = History(error);
        if (!error.empty()) {
            return error;
        }
        const std::size_t earlier = trees_.size() - 1;
        for (std::size_t k = 1; k <= earlier; ++k) {
            if (states.count(RunId(k)) == 0 || states.at(RunId(k)) != "complete") {
                return "the earlier run " + RunId(k) + " is not listed as complete";
            }
        }
        std::string killed;
        for (const auto& [id, state] : states) {
            if (id > RunId(earlier) && state != "empty") {
                if (!killed.empty()) {
                    return "two new runs that are not empty: " + killed + ", " + id;
                }
                killed = id;
            }
        }
        if (killed.empty()) {
            const std::string diff = test::TreeDiff(Now(), trees_.back());
            return diff.empty() ? NextRunAndUndoAll(trees_)
                                : "no run listed with changes, yet the folder changed: " + diff;
        }
        const std::string state = states.at(killed);
        if (state == "complete") {
            std::vector<test::Tree> withKilled = trees_;
            withKilled.push_back(Now());
            return NextRunAndUndoAll(withKilled);
        }
        if (state != "interrupted") {
            return "the killed run is listed as " + state;
        }
        const test::Tree partial = Now();
        const test::CommandResult refused = Cli(RunScript("next.txt"));
        if (refused.code == 0 || Now() != partial) {
            return "the next run is not refused after an interrupted run, or changed the folder";
        }
        const test::CommandResult undo = Cli("undo");
        const std::string diff = test::TreeDiff(Now(), trees_.back());
        if (undo.code != 0 || !diff.empty()) {
            return "undo of the interrupted run (exit " + std::to_string(undo.code) + ": " +
                   undo.out + undo.err + "): " + diff;
        }
        return NextRunAndUndoAll(trees_);
    }

    // After a kill of `history --prune 1` on the complete runs 1 to
    // trees_.size() - 1: the runs left are the newest ones, each complete,
    // beside only empty ones; the next run works, and undo gives back every
    // state since the oldest run left.
    std::string CheckKilledPrune() {
        std::string error;
        const std::map<std::string, std::string> states = History(error);
        if (!error.empty()) {
            return error;
        }
        const std::size_t newest = trees_.size() - 1;
        std::size_t oldest = newest + 1;
        for (std::size_t k = newest; k >= 1 && states.count(RunId(k)); --k) {
            if (states.at(RunId(k)) != "complete") {
                return "run " + RunId(k) + " is listed as " + states.at(RunId(k));
            }
            oldest = k;
        }
        if (oldest > newest) {
            return "the newest run is gone";
        }
        for (const auto& [id, state] : states) {
            if ((id < RunId(oldest) || id > RunId(newest)) && state != "empty") {
                return "run " + id + " is listed as " + state + " beside the runs left";
            }
        }
        const std::string diff = test::TreeDiff(Now(), trees_.back());
        if (!diff.empty()) {
            return "the prune changed the game folder: " + diff;
        }
        return NextRunAndUndoAll(
            std::vector<test::Tree>(trees_.begin() + static_cast<long>(oldest) - 1, trees_.end()));
    }

    // The game folder with its journal as a kill left it, the same for the
    // same state: a run folder's temporary name and the time in a journal's
    // header differ from run to run.
    test::Tree KilledState() const {
        test::Tree state;
        for (const auto& [name, content] : test::Snapshot(Game())) {
            std::string path = name;
            std::string bytes = content;
            if (const std::size_t at = path.find("/.new-"); at != std::string::npos) {
                path.replace(at + 6, std::min<std::size_t>(6, path.size() - at - 6), "XXXXXX");
            }
            if (path.ends_with(std::string(undo::kManifestName))) {
                const std::size_t time = bytes.find("\ntime\t");
                if (time != std::string::npos) {
                    bytes.erase(time + 6, bytes.find('\n', time + 6) - (time + 6));
                }
            }
            state[path] = std::move(bytes);
        }
        return state;
    }

    struct Kills {
        std::size_t points = 0;  // kills at the traced call
        std::size_t states = 0;  // distinct states they left, each checked
    };

    // Kills `argv` at each of `points` on the saved folder and calls `check`
    // on each distinct state left (kills at calls that change nothing leave
    // the state of the call before), which says what is wrong ("" when
    // nothing); stops at the first wrong state.
    Kills KillAtEach(const std::vector<std::string>& argv, const std::vector<Call>& points,
                     const std::function<std::string()>& check) {
        Kills kills;
        std::set<test::Tree> checked;
        for (const Call& p : points) {
            Restore();
            const std::string where = p.name + " #" + std::to_string(p.nth) + ": " + p.line;
            const std::string missed = test::kill_at_call::KillAt(argv, p, dir_ / "kill.log");
            if (!missed.empty()) {
                ADD_FAILURE() << "at " << where << ": " << missed;
                continue;
            }
            ++kills.points;
            if (!checked.insert(KilledState()).second) {
                continue;
            }
            ++kills.states;
            const std::string wrong = check();
            if (!wrong.empty()) {
                ADD_FAILURE() << "killed at " << where << ": " << wrong;
                break;
            }
        }
        return kills;
    }

    // Traces `argv` on the saved folder, checks the state it leaves, and
    // returns its calls.
    std::vector<Call> TraceOnSaved(const std::vector<std::string>& argv,
                                   const std::function<std::string()>& check) {
        Save();
        std::vector<Call> calls;
        EXPECT_EQ(test::kill_at_call::Trace(argv, dir_ / "trace.log", calls), 0);
        // A kill at the exit leaves what the finished command leaves.
        EXPECT_EQ(check(), "") << "after the command ran to its end";
        Restore();
        return calls;
    }

    // Index of the first call that changes a file or a folder in the
    // journal; calls.size() when none does.
    std::size_t FirstJournalChange(const std::vector<Call>& calls) const {
        const std::string journal = JournalFolder().string();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].line.find(journal) != std::string::npos && ChangesBytes(calls[i])) {
                return i;
            }
        }
        return calls.size();
    }

    // Kills the run after runs 1 to `earlier` at every call of its journal's
    // opening and, with `closing`, of its closing too.
    void KillRunInItsJournal(std::size_t earlier, bool withBrokenFolders, bool closing) {
        CompleteRuns(earlier);
        if (withBrokenFolders) {
            PlantBrokenRunFolders(earlier + 1);
        }
        const std::vector<std::string> run = RunScript(std::to_string(earlier + 1) + ".txt");
        const std::vector<Call> calls = TraceOnSaved(run, [this] { return CheckKilledRun(); });
        ASSERT_FALSE(HasFailure());

        // The opening: from the first change in the journal folder to the
        // first change after the header reached the disk (the run folder's
        // rename from its temporary name aside), that one included: a kill
        // as it is entered leaves the opening done.
        const std::string journal = JournalFolder().string();
        const auto onManifest = [](const Call& c) {
            return c.line.find("/" + std::string(undo::kManifestName) + ">") != std::string::npos;
        };
        std::size_t header = calls.size();
        std::size_t opened = calls.size();
        // The closing: from the last change to a game file to the end.
        std::size_t lastGameChange = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const Call& c = calls[i];
            if (header == calls.size() && c.name == "write" && onManifest(c)) {
                header = i;
            } else if (header < i && opened == calls.size() && ChangesBytes(c) &&
                       !(c.name.starts_with("rename") &&
                         c.line.find("/.new-") != std::string::npos)) {
                opened = i;
            }
            if (c.line.find(journal) == std::string::npos &&
                c.line.find(Game().string() + "/") != std::string::npos && ChangesBytes(c)) {
                lastGameChange = i;
            }
        }
        ASSERT_LT(opened, calls.size()) << "no journal header in the trace";
        // Of those, the calls on the journal and on the game folder: whatever
        // else the run does meanwhile (unpacking into the temp folder) is no
        // part of the journal and changes no game file before the journal is
        // open.
        std::vector<Call> points;
        for (const Call& c : KillPoints(calls, FirstJournalChange(calls), opened + 1)) {
            if (c.line.find(Game().string()) != std::string::npos) {
                points.push_back(c);
            }
        }
        std::vector<std::string> expected = {"mkdir",     "openat", "write",
                                             "fdatasync", "fsync",  "close"};
        if (withBrokenFolders) {
            expected.insert(expected.end(), {"rename", "unlink", "rmdir"});
        }
        ASSERT_EQ(Missing(points, expected), "");
        const std::size_t opening = points.size();
        if (closing) {
            const std::vector<Call> end = KillPoints(calls, lastGameChange + 1, calls.size());
            ASSERT_EQ(Missing(end, {"fsync", "write", "fdatasync", "close"}), "");
            points.insert(points.end(), end.begin(), end.end());
        }
        const Kills kills = KillAtEach(run, points, [this] { return CheckKilledRun(); });
        EXPECT_EQ(kills.points, points.size());
        std::cout << "[ kill points ] " << opening << " in the opening and "
                  << points.size() - opening << " in the closing of the run after " << earlier
                  << (earlier == 1 ? " run, " : " runs, ") << kills.states << " distinct states\n";
    }

    test::TempDir dir_;
    fs::path root_;
    std::vector<test::Tree> trees_;
};

// The journal folder is made too.
TEST_F(JournalKillTest, FirstRunKilledInItsJournalsOpening) {
    KillRunInItsJournal(0, false, false);
}

// Broken run folders of earlier kills are removed first.
TEST_F(JournalKillTest, LaterRunKilledInItsJournalsOpeningOrClosing) {
    KillRunInItsJournal(2, true, true);
}

TEST_F(JournalKillTest, PruneKilledAtEveryCallInTheJournal) {
    CompleteRuns(3);
    PlantBrokenRunFolders(4);
    const std::vector<std::string> prune = {SKAV_CLI_PATH,   "history", "--game",
                                            Game().string(), "--prune", "1"};
    const std::vector<Call> calls = TraceOnSaved(prune, [this] { return CheckKilledPrune(); });
    ASSERT_FALSE(HasFailure());
    const std::vector<Call> points = KillPoints(calls, FirstJournalChange(calls), calls.size());
    ASSERT_EQ(Missing(points, {"rename", "fsync", "unlink", "rmdir"}), "");
    const Kills kills = KillAtEach(prune, points, [this] { return CheckKilledPrune(); });
    EXPECT_EQ(kills.points, points.size());
    std::cout << "[ kill points ] " << kills.points << " in history --prune, " << kills.states
              << " distinct states\n";
}

}  // namespace
}  // namespace skav
