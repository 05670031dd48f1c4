// Install runs with the journal attached, then undo: the game folder comes
// back byte for byte; undo refuses over files changed since; interrupted runs
// stop later runs until undone or kept.

#include <gtest/gtest.h>

#include "core/platform/atomic_file.h"
#include "support/fifo_watch.h"
#include "undo_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Checks undo by running a script through Journaled, taking it back with Undo and comparing the
// folder with the tree the fixture kept in original; an empty ChangedSinceStart means every path
// matches. Each KindCase row becomes one such round trip in UndoEachKind. The UndoJournalTest
// cases look further in: at manifest records, at files altered between run and undo, and at runs
// left unfinished. Undo takes the newest run not yet undone, so a test with several runs needs one
// call per run, and a call with nothing left returns an empty optional.
struct KindCase {
    const char* name;
    std::vector<std::string> lines;  // "@" stands for the game folder's text
};

class UndoEachKind : public test::UndoTest, public ::testing::WithParamInterface<KindCase> {
protected:
    // Expands "@" only at the start of a line. The two characters "@\" are dropped and the rest
    // goes to G, so "@\readme" becomes G("readme"). A bare "@" has length 1, so min picks 1 and
    // substr gives "", which stands for the game folder itself; substr(2) would throw there.
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        for (const std::string& l : GetParam().lines) {
            out.push_back(l.rfind('@', 0) == 0 ? G(l.substr(std::min<std::size_t>(l.size(), 2)))
                                               : l);
        }
        return out;
    }
};

TEST_P(UndoEachKind, UndoRestoresTheTreeExactly) {
    const ScriptResult r = Journaled(Lines());
    ASSERT_TRUE(r.Clean()) << test::Why(r);
    // Without this check a row whose script does nothing would pass, since an untouched tree
    // equals the original after undo as well.
    ASSERT_NE(ChangedSinceStart(), "") << "the script changed nothing";
    const auto report = Undo();
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->Notes.empty());
    EXPECT_EQ(ChangedSinceStart(), "");
    EXPECT_FALSE(Undo().has_value()) << "a second undo finds nothing left";
}

// Rows that chain commands test the order of undo. In ArchiveCopiedThenEdited the later edits name
// extra\zweit.img, which exists only after the rename, so the steps have to be taken back last
// first. Rows such as SameFileManyTimes and FolderRemovedAndMadeAgain change one path repeatedly,
// and undo must reach the state before the first change, not one in between.
const KindCase kKinds[] = {
    {"AddLine", {"AddLine {", "data\\default.ide", "1001, car*", "1005, x", "}"}},
    {"ReplaceLine", {"ReplaceLine {", "data\\default.ide", "cars", "autos", "}"}},
    // The missing final CR LF is written first, then the edit: two writes, one copy.
    {"RemoveLine", {"RemoveLine {", "data\\handling.cfg", "A 1", "-", "}"}},
    {"CopyNew", {"Copy {", "@\\readme", "notiz.txt", "}"}},
    {"CopyOverExisting", {"Copy {", "@\\data", "gta.dat", "}"}},
    {"MoveInsideGame", {"Move {", "@\\extra", "@\\readme\\old.txt", "}"}},
    {"MoveFromPack", {"Move {", "@\\extra", "notiz.txt", "}"}},
    {"Delete", {"Delete {", "@\\readme\\old.txt", "}"}},
    {"DeleteWildcard", {"Delete {", "@\\data\\*.*", "}"}},
    {"RenameFile", {"Rename {", "@\\readme\\old.txt", "neu.txt", "}"}},
    {"RenameFolder", {"Rename {", "@\\extra", "anders", "}"}},
    {"CreateFolder", {"CreateFolder {", "@", "neu", "}", "Copy {", "@\\neu", "notiz.txt", "}"}},
    {"RemoveFolder", {"RemoveFolder {", "@\\empty", "empty", "}"}},
    {"AddIMG", {"AddIMG {", "models\\gta3.img", "new1.dff", "new2.txd", "}"}},
    {"AddIMGMovingBlocks", {"AddIMG {", "models\\full.img", "new1.dff", "new2.txd", "}"}},
    {"ReplaceIMG", {"ReplaceIMG {", "models\\gta3.img", "b.txd", "}"}},
    {"RemoveIMG", {"RemoveIMG {", "models\\full.img", "f0.dff", "f62.dff", "}"}},
    {"ReplaceIMGInABigDirectory",
     {"ReplaceIMG {", "models\\big.img", "b.txd", "}", "RemoveIMG {", "models\\big.img", "e0.txd",
      "e7.txd", "}", "AddIMG {", "models\\big.img", "new1.dff", "}"}},
    {"RebuildIMG",
     {"RemoveIMG {", "models\\full.img", "f1.dff", "}", "RebuildIMG {", "models\\full.img", "}"}},
    {"ArchiveCopiedThenEdited",
     {"Copy {", "@\\extra", "@\\models\\gta3.img", "}", "AddIMG {", "extra\\gta3.img", "new1.dff",
      "}", "Rename {", "@\\extra\\gta3.img", "zweit.img", "}", "AddIMG {", "extra\\zweit.img",
      "new2.txd", "}", "RebuildIMG {", "extra\\zweit.img", "}"}},
    {"SameFileManyTimes",
     {"AddLine {", "data\\gta.dat", "IDE*", "A", "B", "C", "}", "Delete {", "@\\data\\gta.dat", "}",
      "Copy {", "@\\data", "gta.dat", "}", "AddLine {", "data\\gta.dat", "IDE*", "D", "}"}},
    {"FolderRemovedAndMadeAgain",
     {"Delete {", "@\\extra\\inner.txt", "}", "RemoveFolder {", "@\\extra", "extra", "}",
      "CreateFolder {", "@", "extra", "}", "Copy {", "@\\extra", "notiz.txt", "}"}},
};

// The row's name becomes part of the test name, so gtest needs it to be unique in the table and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, UndoEachKind, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

class UndoJournalTest : public test::UndoTest {};

TEST_F(UndoJournalTest, EveryKindInOneRunAndItsHistory) {
    const ScriptResult r = Journaled(EveryKind());
    ASSERT_TRUE(r.Clean()) << test::Why(r);
    const auto runs = undo::ListRuns(Game());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Id, "000001");
    EXPECT_EQ(runs[0].Pack, "Testpaket");
    EXPECT_EQ(runs[0].Mods, std::vector<std::string>{"Mod A"});
    EXPECT_TRUE(runs[0].Complete);
    EXPECT_FALSE(runs[0].Undone);
    ASSERT_TRUE(Undo().has_value());
    EXPECT_EQ(ChangedSinceStart(), "");
    // The list is read again because runs was filled before the undo and still holds the old
    // flags.
    EXPECT_TRUE(undo::ListRuns(Game())[0].Undone);
    // Only the manifest and the undo log stay.
    EXPECT_EQ(test::Snapshot(runs[0].Folder).size(), 2u);
}

TEST_F(UndoJournalTest, ArchivesAreNeverCopiedWhole) {
    ASSERT_TRUE(Journaled({"AddIMG {", "models\\full.img", "new1.dff", "}", "ReplaceIMG {",
                           "models\\gta3.img", "b.txd", "}"})
                    .Clean());
    std::uintmax_t saved = 0;
    // Adds up the files that hold saved bytes. The manifest is left out, as it also carries the
    // records themselves, so the limit below measures just what was put aside in separate files.
    for (const auto& e : fs::recursive_directory_iterator(Game(".skav-undo"))) {
        if (e.is_regular_file() && e.path().filename() != "journal.txt") {
            saved += e.file_size();
        }
    }
    EXPECT_LT(saved, 2048u) << "the moved blocks' old sector is all that is saved";
}

// Slots are 32 bytes and start at offset 8, so e1.txd, the second slot, lies at 8 + 32 = 40. From
// there to the end of the 100 counted slots is 99 * 32 = 3168 bytes. The second record starts at
// the last counted slot, 8 + 99 * 32 = 3176, and its 920 bytes end the area at 4096. Both searches
// stop at the tab before the last field, whose content is not checked.
TEST_F(UndoJournalTest, AClosingDirectoryKeepsOnlyTheRemovedSlot) {
    ASSERT_TRUE(Journaled({"RemoveIMG {", "models\\big.img", "e1.txd", "}"}).Clean());
    const std::string manifest = ReadFile(Game(".skav-undo/000001/journal.txt"));
    // The counted slots, then the rest of the area from the last counted slot.
    EXPECT_NE(manifest.find("\nshift\t1\tmodels/big.img\t40\t3168\t32\t"), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("\nshift\t2\tmodels/big.img\t3176\t920\t32\t"), std::string::npos)
        << manifest;
    // The removed slot is small enough to be kept inside the manifest, so no separate backup file
    // may appear.
    EXPECT_EQ(test::Snapshot(Game(".skav-undo/000001")).size(), 1u) << "nothing but the manifest";
    ASSERT_TRUE(Undo().has_value());
    EXPECT_EQ(ChangedSinceStart(), "");
}

// Several removals in one block are journalled as plain overwrites instead of one pair of shifts
// per entry. The old count sits at offset 4 as hex, low byte first: 64000000 is 0x64, or 100
// slots. The range starts at offset 8 because e0.txd holds the first slot.
TEST_F(UndoJournalTest, ABlockOfRemovalsSavesTheDirectoryRangeOnce) {
    ASSERT_TRUE(
        Journaled({"RemoveIMG {", "models\\big.img", "e0.txd", "e1.txd", "e7.txd", "}"}).Clean());
    const std::string manifest = ReadFile(Game(".skav-undo/000001/journal.txt"));
    // The count, and the slots from the first removed one to the end of the
    // area, in one record set.
    EXPECT_NE(manifest.find("\noverwrite\t1\tmodels/big.img\t4\t64000000\n"), std::string::npos)
        << manifest;
    // A saved range this long goes to a file of its own; the field then holds "@" and the file's
    // name, which carries the record's number.
    EXPECT_NE(manifest.find("\noverwrite\t2\tmodels/big.img\t8\t@000002.bak\n"), std::string::npos)
        << manifest;
    EXPECT_EQ(manifest.find("\nshift\t"), std::string::npos) << manifest;
    ASSERT_TRUE(Undo().has_value());
    EXPECT_EQ(ChangedSinceStart(), "");
}

// The second run builds on the first: it uses the line "erste" as its anchor and replaces the
// new1.dff that the first run added. Undoing it must therefore stop at the tree after the first
// run, not at the original.
TEST_F(UndoJournalTest, TwoRunsThenTwoUndos) {
    ASSERT_TRUE(Journaled({"AddLine {", "data\\gta.dat", "IDE*", "erste", "}", "AddIMG {",
                           "models\\gta3.img", "new1.dff", "}"})
                    .Clean());
    const test::Tree afterFirst = Now();
    ASSERT_TRUE(
        Journaled({"AddLine {", "data\\gta.dat", "erste", "zweite", "}", "ReplaceIMG {",
                   "models\\gta3.img", "new1.dff", "}", "RebuildIMG {", "models\\gta3.img", "}"})
            .Clean());
    ASSERT_EQ(Undo()->Run.Id, "000002");
    EXPECT_EQ(test::TreeDiff(Now(), afterFirst), "");
    ASSERT_EQ(Undo()->Run.Id, "000001");
    EXPECT_EQ(ChangedSinceStart(), "");
    EXPECT_FALSE(Undo().has_value());
}

TEST_F(UndoJournalTest, RefusesOverAFileChangedSinceTheRunUnlessForced) {
    ASSERT_TRUE(Journaled({"AddLine {", "data\\gta.dat", "IDE*", "neu", "}", "Copy {", G("readme"),
                           "notiz.txt", "}"})
                    .Clean());
    WriteFile(Game("data/gta.dat"), "changed by the player\r\n");
    WriteFile(Game("readme/notiz.txt"), "Notiz\r\n");  // same bytes: not a change
    // Taken after the player's edits, so the comparison below shows that the refusal left those
    // edits alone too.
    const test::Tree before = Now();
    try {
        Undo();
        FAIL() << "undo did not refuse";
    } catch (const undo::UndoRefused& e) {
        // Only gta.dat is listed. notiz.txt was written again with equal content, so the check
        // goes by what a file holds and not by the fact that it was written.
        EXPECT_EQ(e.Changed, std::vector<std::string>{"data/gta.dat"});
    }
    EXPECT_EQ(test::TreeDiff(Now(), before), "") << "a refused undo changes nothing";
    // The refusal comes before the undo is marked as started, so the run can still be undone
    // later, here by force, which gives up the player's version of gta.dat.
    EXPECT_FALSE(undo::ListRuns(Game())[0].UndoStarted);
    ASSERT_TRUE(Undo(true).has_value());
    EXPECT_EQ(ChangedSinceStart(), "");
}

// A path the run left absent has an end state as well: a file found there now counts as a change,
// and undo must not write the old file over it.
TEST_F(UndoJournalTest, RefusesWhenARemovedFileCameBack) {
    ASSERT_TRUE(Journaled({"Delete {", G("readme\\old.txt"), "}"}).Clean());
    WriteFile(Game("readme/old.txt"), "the player's own\r\n");
    EXPECT_THROW(Undo(), undo::UndoRefused);
    EXPECT_EQ(ReadFile(Game("readme/old.txt")), "the player's own\r\n");
}

// A foreign file inside a folder the run made does not cause a refusal. The undo goes through,
// leaves the folder standing and tells of it in one note.
TEST_F(UndoJournalTest, LeavesAFolderItMadeWhenItHoldsOtherFiles) {
    ASSERT_TRUE(Journaled({"CreateFolder {", G(), "neu", "}"}).Clean());
    WriteFile(Game("neu/mine.txt"), "mine");
    const auto report = Undo();
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->Notes.size(), 1u);
    EXPECT_EQ(ReadFile(Game("neu/mine.txt")), "mine");
}

TEST_F(UndoJournalTest, ScriptsCannotTouchTheJournal) {
    ASSERT_TRUE(Journaled({"Copy {", G("readme"), "notiz.txt", "}"}).Clean());
    const fs::path manifest = Game(".skav-undo/000001/journal.txt");
    const std::string before = ReadFile(manifest);
    // The copy is made before the delete is stopped, so this run has a change of its own in the
    // journal.
    const ScriptResult r = Journaled({"Copy {", G("readme"), "gta.dat", "}",  //
                                      "Delete {", G(".skav-undo\\000001\\journal.txt"), "}"});
    EXPECT_TRUE(r.Stopped());
    EXPECT_EQ(ReadFile(manifest), before);
    // Two undos: the first takes back the copy of the stopped run, the second the run before it.
    ASSERT_TRUE(Undo().has_value());
    ASSERT_TRUE(Undo().has_value());
    EXPECT_EQ(ChangedSinceStart(), "");
}

// The reader refuses control characters in journal paths, so the writer
// refuses to journal a change to such a name: every run stays undoable.
TEST_F(UndoJournalTest, NamesWithControlCharactersAreNotChanged) {
    ASSERT_TRUE(Journaled({"Copy {", G("readme"), "notiz.txt", "}"}).Clean());
    const ScriptResult r =
        Journaled({"Rename {", G("readme\\notiz.txt"), std::string("a\x01b.txt"), "}"});
    EXPECT_TRUE(r.Stopped());
    EXPECT_TRUE(fs::exists(Game("readme/notiz.txt")));
    // An empty Problem means the manifest can be read. One unreadable run would block undo, so
    // each listed run is checked.
    for (const undo::RunInfo& run : undo::ListRuns(Game())) {
        EXPECT_EQ(run.Problem, "") << run.Id;
    }
    // Undoes until nothing is left, so the test does not depend on whether the stopped run left a
    // journal.
    while (Undo().has_value()) {
    }
    EXPECT_EQ(ChangedSinceStart(), "");
}

// The AddLine block names a file and an anchor but no line to add, so it succeeds without a write,
// and neither ListRuns nor Undo may find a run.
TEST_F(UndoJournalTest, ARunThatChangesNothingLeavesNoJournal) {
    ASSERT_TRUE(Journaled({"AddLine {", G("data\\gta.dat"), "IDE*", "}"}).Clean());
    EXPECT_TRUE(undo::ListRuns(Game()).empty());
    EXPECT_FALSE(Undo().has_value());
}

TEST_F(UndoJournalTest, InterruptedRunStopsLaterRunsUntilKept) {
    {
        // A run whose journal is never finished, like a killed process.
        undo::UndoJournal journal(Game(), {"Abgebrochen", {}});
        JournalledFiles journalled(journal, env.GameFolderNative, env.TempFolderNative);
        env.UseFiles(journalled);
        ASSERT_TRUE(Run({"AddLine {", "data\\gta.dat", "IDE*", "neu", "}"}).Clean());
        // The plain files go back in before journalled and journal leave their scope, since the
        // runs after this block must not go through them.
        env.UseFiles(files);
    }
    const auto found = undo::FindInterruptedRun(Game());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Pack, "Abgebrochen");
    EXPECT_THROW(undo::CheckBeforeRun(Game(), false), undo::InterruptedRunError);
    // With true, the interrupted run is marked as kept instead of raising the error. The mark
    // lasts: the same check with false passes a few lines below.
    undo::CheckBeforeRun(Game(), true);
    EXPECT_FALSE(undo::FindInterruptedRun(Game()).has_value());
    EXPECT_TRUE(undo::ListRuns(Game())[0].Kept);
    undo::CheckBeforeRun(Game(), false);

    // A kept run's states were taken when it was kept: undo still checks them.
    WriteFile(Game("data/gta.dat"), "changed\r\n");
    EXPECT_THROW(Undo(), undo::UndoRefused);
    ASSERT_TRUE(Undo(true).has_value());
    EXPECT_EQ(ChangedSinceStart(), "");
}

// PruneRuns takes the number of runs to keep and returns the ids it removed, oldest first. With
// three runs and 1 to keep, 000001 and 000002 go. A limit above the number of runs, 5 against 1,
// removes nothing.
TEST_F(UndoJournalTest, PruneKeepsTheNewest) {
    for (const char* line : {"eins", "zwei", "drei"}) {
        ASSERT_TRUE(Journaled({"AddLine {", "data\\gta.dat", "IDE*", line, "}"}).Clean());
    }
    EXPECT_EQ(undo::PruneRuns(Game(), 1), (std::vector<std::string>{"000001", "000002"}));
    const auto runs = undo::ListRuns(Game());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Id, "000003");
    EXPECT_TRUE(undo::PruneRuns(Game(), 5).empty());
}

// Listing and undoing treat a bad manifest differently: ListRuns still returns the run and puts
// the reason in Problem, while Undo throws.
TEST_F(UndoJournalTest, AnUnreadableJournalStopsUndo) {
    ASSERT_TRUE(Journaled({"AddLine {", "data\\gta.dat", "IDE*", "neu", "}"}).Clean());
    WriteFile(Game(".skav-undo/000001/journal.txt"), "SKAV-UNDO\t9\n");
    const auto runs = undo::ListRuns(Game());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].Problem.find("version 9"), std::string::npos) << runs[0].Problem;
    EXPECT_THROW(Undo(), Error);
}

// A journal is copied along with its game folder, so undo treats it as
// outside input: an edited journal is refused before anything changes.
TEST_F(UndoJournalTest, AnEditedJournalPathOutsideIsRefusedAndNothingChanges) {
    ASSERT_TRUE(Journaled({"Copy {", G("readme"), "notiz.txt", "}"}).Clean());
    const test::Tree afterRun = Now();
    WriteFile(dir / "outside/x", "keep");
    WriteFile(dir / "victim.txt", "keep");
    const fs::path journal = Game(".skav-undo/000001/journal.txt");
    const std::string kept = ReadFile(journal);
    // One path climbs out with "..", the other is absolute. Each line is added after the run's own
    // valid records, so the whole journal has to be checked before the first step is undone.
    for (const std::string& line :
         {std::string("write\t7\t../outside/x\t-\n"),
          "overwrite\t8\t" + (dir / "victim.txt").string() + "\t0\t00\n"}) {
        WriteFile(journal, kept + line);
        // Force is given on purpose: it overrides the check for changed files, not the check of
        // paths.
        EXPECT_THROW(Undo(true), Error) << line;
        EXPECT_EQ(ReadFile(dir / "outside/x"), "keep");
        EXPECT_EQ(ReadFile(dir / "victim.txt"), "keep");
        EXPECT_EQ(test::TreeDiff(Now(), afterRun), "");
        // No undo log may exist, which shows that the refusal came before the undo began.
        EXPECT_FALSE(fs::exists(Game(".skav-undo/000001/undo.txt")));
    }
}

// Folders above a journaled path, or the path itself, replaced by links since
// the run: undo does not reach through them.
TEST_F(UndoJournalTest, UndoDoesNotFollowLinksPutInTheGameFolderSinceTheRun) {
    ASSERT_TRUE(Journaled({"Copy {", G("readme"), "notiz.txt", "}", "AddIMG {", "models\\gta3.img",
                           "new1.dff", "}"})
                    .Clean());
    // The same bytes outside, so the end states still match.
    fs::rename(Game("readme"), dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", Game("readme"));
    EXPECT_THROW(Undo(), Error);
    EXPECT_TRUE(fs::exists(dir / "elsewhere/notiz.txt"));
    // Removes the link and not the folder it leads to. The real folder then moves back, so the
    // second half tests the archive link alone.
    fs::remove(Game("readme"));
    fs::rename(dir / "elsewhere", Game("readme"));

    const std::string archive = ReadFile(Game("models/gta3.img"));
    fs::rename(Game("models/gta3.img"), dir / "victim.img");
    fs::create_symlink(dir / "victim.img", Game("models/gta3.img"));
    EXPECT_THROW(Undo(true), Error);
    // These are the bytes after the run, so new1.dff must still be in the archive: undo may not
    // take the entry out through the link, even by force.
    EXPECT_EQ(ReadFile(dir / "victim.img"), archive);
}

// Saving what a change replaces must not block on a FIFO in the game folder:
// the change fails before it happens instead.
TEST_F(UndoJournalTest, AFifoInTheWayFailsTheChangeWithoutOpeningIt) {
    // Opening a FIFO can block until the other end is opened, so a failure here could hang the
    // run. The watch reports through Stop whether anyone opened it.
    test::FifoWatch fifo(Game("data/notiz.txt"));
    const ScriptResult r = Journaled({"Copy {", G("data"), "notiz.txt", "}"});
    EXPECT_FALSE(fifo.Stop()) << "the FIFO was opened";
    ASSERT_TRUE(r.FirstError().has_value());
    EXPECT_NE(r.FirstError()->Message.find("not a regular file"), std::string::npos)
        << r.FirstError()->Message;
    // Asks for the type without opening the path; the FIFO must still be there, not replaced by
    // the copied file.
    EXPECT_EQ(fs::symlink_status(Game("data/notiz.txt")).type(), fs::file_type::fifo);
}

}  // namespace
}  // namespace skav
