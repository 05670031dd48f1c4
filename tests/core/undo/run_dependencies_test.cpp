// Undo of one run out of several: runs on distinct paths are taken back alone,
// a run that later runs built on only together with them.

#include "core/undo/run_dependencies.h"

#include <gtest/gtest.h>

#include "undo_fixture.h"

namespace skav {
namespace {

TEST(PathsOverlapTest, SamePathOrOneInsideTheOther) {
    struct Case {
        const char* a;
        const char* b;
        bool overlap;
    };
    // The pair neu and neue/old.txt shares its first letters and data/gta.dat is a plain prefix of
    // data/gta.dat.bak, yet neither overlaps: a prefix counts only when it ends at a folder
    // boundary.
    for (const Case& c : std::vector<Case>{
             {"data/gta.dat", "data/gta.dat", true},
             {"neu", "neu/old.txt", true},
             {"neu/old.txt", "neu", true},
             {"neu", "neue/old.txt", false},
             {"data/gta.dat", "data/gta.dat.bak", false},
             {"models/gta3.img", "models/full.img", false},
         }) {
        EXPECT_EQ(undo::PathsOverlap(c.a, c.b), c.overlap) << c.a << " / " << c.b;
    }
}

class UndoAnyRunTest : public test::UndoTest {
protected:
    // The tests get their dependencies from the paths in these scripts: addLine and replaceLine
    // both edit data/default.ide, while replaceEntry edits models/gta3.img and copyNote makes
    // notiz.txt.
    const std::vector<std::string> addLine = {"AddLine {", "data\\default.ide", "1001, car*",
                                              "1003, car3", "}"};
    const std::vector<std::string> replaceEntry = {"ReplaceIMG {", "models\\gta3.img", "b.txd",
                                                   "}"};
    const std::vector<std::string> copyNote = {"Copy {", G("readme"), "notiz.txt", "}"};
    const std::vector<std::string> replaceLine = {"ReplaceLine {", "data\\default.ide",
                                                  "1002, car2", "1002, fast", "}"};

    // `tree` with `path` as it is in `from`.
    static test::Tree With(test::Tree tree, const test::Tree& from, const std::string& path) {
        // Erased first, so that a path which `from` does not have is absent from the result too,
        // instead of keeping its content from `tree`.
        tree.erase(path);
        if (from.count(path)) {
            tree[path] = from.at(path);
        }
        return tree;
    }
};

TEST_F(UndoAnyRunTest, MiddleRunOnItsOwnPathsIsUndoneAndTheOthersStay) {
    ASSERT_TRUE(Journaled(addLine).Clean());
    ASSERT_TRUE(Journaled(replaceEntry).Clean());
    ASSERT_TRUE(Journaled(copyNote).Clean());
    const test::Tree after = Now();
    // LaterDependents takes and returns positions in the ListRuns result, oldest run first: 0 is
    // run 000001.
    EXPECT_TRUE(undo::LaterDependents(undo::ListRuns(Game()), 0).empty());

    // The short form "2" names run 000002; leading zeros may be left out.
    const std::vector<undo::UndoReport> reports = undo::UndoRun(Game(), "2", false);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Run.Id, "000002");
    // Just the archive goes back to its original bytes; the line of run 1 and the note of run 3
    // stay.
    EXPECT_EQ(test::TreeDiff(Now(), With(after, original, "models/gta3.img")), "");
    EXPECT_THROW(undo::UndoRun(Game(), "000002", false), Error);

    // The newest-first undo skips the run taken back already.
    ASSERT_EQ(Undo()->Run.Id, "000003");
    ASSERT_EQ(Undo()->Run.Id, "000001");
    EXPECT_FALSE(Undo().has_value());
    EXPECT_EQ(ChangedSinceStart(), "");
}

TEST_F(UndoAnyRunTest, RunThatALaterRunBuiltOnIsRefusedThenUndoneWithIt) {
    ASSERT_TRUE(Journaled(addLine).Clean());
    ASSERT_TRUE(Journaled(replaceEntry).Clean());
    ASSERT_TRUE(Journaled(replaceLine).Clean());
    const test::Tree after = Now();
    const std::vector<undo::RunInfo> runs = undo::ListRuns(Game());
    // Position 2 is run 000003, which edits data/default.ide after run 000001 did. Run 000002 lies
    // between them but touches another path, so it is not listed.
    EXPECT_EQ(undo::LaterDependents(runs, 0), std::vector<std::size_t>{2});
    EXPECT_TRUE(undo::LaterDependents(runs, 1).empty());

    try {
        undo::UndoRun(Game(), "1", false);
        FAIL() << "undo of run 1 was not refused";
    } catch (const undo::UndoBlocked& e) {
        EXPECT_EQ(e.Later, std::vector<std::string>{"000003"});
        EXPECT_NE(std::string(e.what()).find("000003"), std::string::npos) << e.what();
    }
    // A refusal has to come before the first change: neither the game folder nor the journal of
    // the later run may show a started undo.
    EXPECT_EQ(test::TreeDiff(Now(), after), "");
    EXPECT_FALSE(undo::ListRuns(Game())[2].UndoStarted);

    const std::vector<undo::UndoReport> reports = undo::UndoRun(Game(), "1", true);
    ASSERT_EQ(reports.size(), 2u);
    // The later run is taken back first, since its backups describe the file as run 000001 left
    // it.
    EXPECT_EQ(reports[0].Run.Id, "000003");
    EXPECT_EQ(reports[1].Run.Id, "000001");
    // What remains is the original folder plus the archive edit of run 000002, which was no part
    // of the chain.
    EXPECT_EQ(test::TreeDiff(Now(), With(original, after, "models/gta3.img")), "");
    ASSERT_EQ(Undo()->Run.Id, "000002");
    EXPECT_EQ(ChangedSinceStart(), "");
}

TEST_F(UndoAnyRunTest, UnknownRunIsAnInputError) {
    ASSERT_TRUE(Journaled(addLine).Clean());
    EXPECT_THROW(undo::UndoRun(Game(), "7", false), InputError);
    EXPECT_THROW(undo::UndoRun(Game(), "x1", false), InputError);
}

}  // namespace
}  // namespace skav
