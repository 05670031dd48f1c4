/*
 * Checks how the ordered records of one run's manifest condense into a list of changes, one per
 * thing touched. The test builds records by hand, passes them through ChangesOf and compares the
 * result with a written-out list, order included. PrintTo makes a mismatch readable.
 */
#include "core/undo/run_changes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace skav::undo {

// gtest finds this by argument-dependent lookup, so it has to stay outside the unnamed namespace
// below.
void PrintTo(const RunChange& c, std::ostream* os) {
    *os << static_cast<int>(c.Kind) << " " << c.Path << (c.Target.empty() ? "" : " -> ")
        << c.Target;
}

namespace {

Record Rec(RecordKind kind, const std::string& path, const std::string& backup = {},
           const std::string& target = {}) {
    Record r;
    r.Kind = kind;
    r.Path = path;
    r.Backup = backup;
    r.Target = target;
    return r;
}

// One line per thing, in the order each was first changed; the many records
// of one archive fold into one line, and so do repeated writes of a file.
TEST(RunChangesTest, RecordsFoldIntoOneLinePerThing) {
    Manifest m;
    // The records of models/gta3.img are not adjacent: data/gta.dat comes between its Append and
    // its Overwrite, so folding has to go by path and not by neighbour.
    m.Records = {
        Rec(RecordKind::MakeFolder, "mods"),
        Rec(RecordKind::Write, "mods/new.txt"),
        Rec(RecordKind::Append, "models/gta3.img"),
        Rec(RecordKind::Write, "data/gta.dat", "3.bak"),
        Rec(RecordKind::Overwrite, "models/gta3.img"),
        Rec(RecordKind::Shift, "models/gta3.img"),
        Rec(RecordKind::Write, "mods/new.txt", "5.bak"),
        Rec(RecordKind::Delete, "readme/old.txt", "6.bak"),
        Rec(RecordKind::Rename, "a.txt", "", "b.txt"),
        Rec(RecordKind::RemoveFolder, "empty"),
        Rec(RecordKind::Rebuild, "models/full.img"),
    };
    // The first record of a path decides between created and replaced: data/gta.dat starts with a
    // backup, 3.bak, and is replaced, while mods/new.txt starts without one and stays created
    // although its second write has 5.bak. Eleven records give eight lines.
    const std::vector<RunChange> want = {
        {ChangeKind::kFolderMade, "mods", ""},
        {ChangeKind::kCreated, "mods/new.txt", ""},
        {ChangeKind::kArchiveEdited, "models/gta3.img", ""},
        {ChangeKind::kReplaced, "data/gta.dat", ""},
        {ChangeKind::kDeleted, "readme/old.txt", ""},
        {ChangeKind::kRenamed, "a.txt", "b.txt"},
        {ChangeKind::kFolderRemoved, "empty", ""},
        {ChangeKind::kArchiveEdited, "models/full.img", ""},
    };
    EXPECT_EQ(ChangesOf(m), want);
    EXPECT_TRUE(ChangesOf(Manifest{}).empty());
}

}  // namespace
}  // namespace skav::undo
