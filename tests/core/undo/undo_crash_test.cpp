// A run killed with SIGKILL at every journaled change (before its record,
// after its record), and at every write to an archive, is undone to the exact
// original tree; so is an undo killed after every step and run again.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "core/img/img_tool.h"
#include "core/undo/run_dependencies.h"
#include "undo_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;

// Runs `body` in a child process with `variable` set to `k`; true when the
// child was killed by SIGKILL, false when it ran to its end.
bool KilledInChild(const char* variable, std::uint64_t k, const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (variable != nullptr) {
            ::setenv(variable, std::to_string(k).c_str(), 1);
        }
        try {
            body();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return false;
}

class UndoCrashTest : public test::UndoTest {
protected:
    // The scratch files a killed run leaves in the temp folder are not the
    // game folder's business; each round starts with an empty one.
    void ClearTemp() {
        for (const auto& e : fs::directory_iterator(Temp())) {
            fs::remove_all(e.path());
        }
    }

    // After a kill: later runs see the interrupted run, undo restores the tree.
    // A run killed before its first record changed nothing: it is empty and
    // blocks nothing.
    void ExpectUndoRestores(const std::string& where) {
        ClearTemp();
        const std::vector<undo::RunInfo> runs = undo::ListRuns(Game());
        if (!runs.empty() && runs.back().Empty) {
            EXPECT_FALSE(undo::FindInterruptedRun(Game()).has_value()) << where;
            ASSERT_EQ(ChangedSinceStart(), "") << where;
            undo::RemoveEmptyRuns(Game());
            EXPECT_TRUE(undo::ListRuns(Game()).empty()) << where;
            return;
        }
        EXPECT_TRUE(undo::FindInterruptedRun(Game()).has_value()) << where;
        ASSERT_TRUE(Undo().has_value()) << where;
        ASSERT_EQ(ChangedSinceStart(), "") << where;
        EXPECT_FALSE(undo::FindInterruptedRun(Game()).has_value()) << where;
    }
};

TEST_F(UndoCrashTest, KilledAtEveryJournaledChange) {
    std::size_t points = 0;
    for (const char* variable : {"SKAV_UNDO_ABORT_BEFORE", "SKAV_UNDO_ABORT_AT"}) {
        for (std::uint64_t k = 1;; ++k) {
            const bool killed = KilledInChild(variable, k, [this] { Journaled(EveryKind()); });
            if (!killed) {
                ClearTemp();
                ASSERT_TRUE(Undo().has_value());
                ASSERT_EQ(ChangedSinceStart(), "");
                break;
            }
            ++points;
            ExpectUndoRestores(std::string(variable) + "=" + std::to_string(k));
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    std::cout << "[ kill points ] " << points << " at journaled changes\n";
    EXPECT_GT(points, 40u);
}

TEST_F(UndoCrashTest, KilledAtEveryArchiveWrite) {
    std::size_t points = 0;
    for (std::uint64_t k = 1;; ++k) {
        const bool killed = KilledInChild(nullptr, 0, [this, k] {
            std::uint64_t writes = 0;
            img_testing::SetWriteHook([&writes, k] {
                if (++writes == k) {
                    std::raise(SIGKILL);
                }
            });
            Journaled(EveryKind());
        });
        if (!killed) {
            break;
        }
        ++points;
        ExpectUndoRestores("archive write " + std::to_string(k));
        if (HasFatalFailure()) {
            return;
        }
    }
    std::cout << "[ kill points ] " << points << " at archive writes\n";
    EXPECT_GT(points, 10u);
}

TEST_F(UndoCrashTest, UndoKilledAtEveryStepFinishesWhenRunAgain) {
    std::size_t points = 0;
    for (std::uint64_t k = 1;; ++k) {
        ASSERT_TRUE(Journaled(EveryKind()).Clean());
        const bool killed =
            KilledInChild("SKAV_UNDO_ABORT_UNDO", k, [this] { ASSERT_TRUE(Undo().has_value()); });
        if (killed) {
            ++points;
            EXPECT_TRUE(undo::ListRuns(Game()).back().UndoStarted);
            ASSERT_TRUE(Undo().has_value()) << "step " << k;
        }
        ASSERT_EQ(ChangedSinceStart(), "") << "step " << k;
        if (!killed) {
            break;
        }
    }
    std::cout << "[ kill points ] " << points << " in undo\n";
    EXPECT_GT(points, 20u);
}

TEST_F(UndoCrashTest, UndoOfAnEarlierRunWithItsLaterRunKilledAtEveryStep) {
    const std::vector<std::string> first = {
        "AddLine {", "data\\default.ide", "1001, car*", "1003, car3", "}",
        "AddIMG {",  "models\\full.img",  "new2.txd",   "}"};
    const std::vector<std::string> middle = {"RemoveIMG {", "models\\big.img", "e0.txd", "}"};
    const std::vector<std::string> last = {
        "ReplaceLine {", "data\\default.ide", "1002, car2", "1002, fast", "}",
        "ReplaceIMG {",  "models\\full.img",  "new2.txd",   "}"};
    std::size_t points = 0;
    for (std::uint64_t k = 1;; ++k) {
        ASSERT_TRUE(Journaled(first).Clean());
        ASSERT_TRUE(Journaled(middle).Clean());
        const test::Tree afterMiddle = Now();
        ASSERT_TRUE(Journaled(last).Clean());
        test::Tree want = original;
        want["models/big.img"] = afterMiddle.at("models/big.img");

        const bool killed = KilledInChild("SKAV_UNDO_ABORT_UNDO", k, [this] {
            ASSERT_EQ(undo::UndoRun(Game(), "000001", true).size(), 2u);
        });
        if (killed) {
            ++points;
            ASSERT_FALSE(undo::UndoRun(Game(), "000001", true).empty()) << "step " << k;
        }
        ASSERT_EQ(test::TreeDiff(Now(), want), "") << "step " << k;
        ASSERT_TRUE(Undo().has_value());
        ASSERT_EQ(ChangedSinceStart(), "") << "step " << k;
        for (const undo::RunInfo& r : undo::ListRuns(Game())) {
            std::filesystem::remove_all(r.Folder);
        }
        if (!killed) {
            break;
        }
    }
    std::cout << "[ kill points ] " << points << " in undo of an earlier run\n";
    EXPECT_GE(points, 4u);  // steps of both undos
}

}  // namespace
}  // namespace skav
