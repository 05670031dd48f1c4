/*
 * Tests the file layer that a plan uses instead of the disk: operations go into an overlay over
 * the game folder, later reads see their effect, and a list of changes grows beside it. The first
 * test runs a table of short operations, each on a fresh overlay, and compares the view, the
 * recorded changes and a snapshot of the real folders. The second runs the same archive edits on
 * the overlay and on a real copy and compares the bytes after each step. Both rely on the overlay
 * writing in its scratch folder alone.
 */
#include "core/plan/overlay_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/script/engine_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

using Items = std::vector<ImgArchive::ImgEditItem>;

// Gives each kind a short word so that the expected changes in the table can be written as text.
// The switch has no default, so a compiler can warn when a new kind has no case; the "?" at the
// end catches a value that no case handles.
std::string KindName(PlanChange::Kind k) {
    using K = PlanChange::Kind;
    switch (k) {
        case K::FileCreated:
            return "created";
        case K::FileOverwritten:
            return "overwritten";
        case K::FileDeleted:
            return "deleted";
        case K::FileMoved:
            return "moved";
        case K::Renamed:
            return "renamed";
        case K::FolderCreated:
            return "mkdir";
        case K::FolderRemoved:
            return "rmdir";
        case K::TextEdited:
            return "text";
        case K::LineMatched:
            return "matched";
        case K::EntryAdded:
            return "entry+";
        case K::EntryReplaced:
            return "entry=";
        case K::EntryRemoved:
            return "entry-";
        case K::ArchiveRebuilt:
            return "rebuilt";
    }
    return "?";
}

// A game folder with a text file, a file, a folder with a file, an empty
// folder and an archive; a temp folder with a file to copy or add; the
// overlay's scratch folder inside the temp folder.
class OverlayFilesTest : public ::testing::Test {
public:
    // The temp folder's a.dff holds "A2" while the archive's entry of that name holds "A", so a
    // replacement can be told from an entry that was left alone.
    OverlayFilesTest() {
        WriteFile(Game("data/t.txt"), "a\r\n");
        WriteFile(Game("old.txt"), "o");
        WriteFile(Game("dir/x.txt"), "x");
        fs::create_directories(Game("empty"));
        test::MakeArchive(Game("models/gta3.img"), {{"a.dff", "A"}});
        WriteFile(Temp("n.dff"), "N");
        WriteFile(Temp("a.dff"), "A2");
        fs::create_directories(Temp(".plan"));
    }
    // An empty `rel` gets its own branch because joining a path with an empty one would add a
    // separator at the end, and the path would no longer compare equal to the plain folder.
    fs::path Game(const std::string& rel = {}) const {
        return rel.empty() ? dir / "game" : dir / "game" / rel;
    }
    fs::path Temp(const std::string& rel) const { return dir / "inst_temp" / rel; }

protected:
    // What the overlay shows at `rel`: "-" for nothing, "<dir>", an archive's
    // entries with their bytes (padding cut off), or a file's bytes.
    static std::string Shown(const OverlayFiles& o, const fs::path& p) {
        // The order of the questions matters: a deleted path must give "-" before it is asked for
        // its kind, and an archive must be recognised before the fallback that reads a plain file.
        if (!o.Exists(p)) {
            return "-";
        }
        if (o.IsDirectory(p)) {
            std::vector<fs::path> items = o.List(p);
            // Sorted so that the expected text does not hang on the order in which List gives the
            // items.
            std::sort(items.begin(), items.end());
            std::string names;
            for (const fs::path& item : items) {
                names += (names.empty() ? "" : ",") + item.filename().string();
            }
            return "<" + names + ">";
        }
        if (o.IsArchive(p)) {
            std::string out = "img:";
            for (const ImgEntry& e : o.ListArchive(p)) {
                // An entry that is listed but cannot be read shows as "?" and fails the
                // comparison, instead of passing for an empty one.
                std::string bytes = o.ReadArchiveEntry(p, e.Name).value_or("?");
                // For an entry of zeros alone, find_last_not_of gives npos, and npos + 1 wraps to
                // 0, so the whole string goes. "N" followed by zeros keeps its first byte.
                bytes.erase(bytes.find_last_not_of('\0') + 1);
                out += e.Name + "=" + bytes + ";";
            }
            return out;
        }
        return o.ReadAll(p);
    }

    // Builds the text the table compares with, from the kind, the path, the second path of a move
    // or rename, and the archive entry or matched line: "renamed dir -> dir2" or "entry+
    // models/gta3.img n.dff". Parts that are empty are left out.
    std::string Change(const OverlayFiles& o, const PlanChange& c) const {
        std::string s = KindName(c.What) + " " + o.GameRelative(c.Path);
        if (!c.To.empty()) {
            s += " -> " + o.GameRelative(c.To);
        }
        if (!c.Entry.empty()) {
            s += " " + c.Entry;
        }
        return s;
    }

    test::TempDir dir;
};

// An empty `error` means the operation must not throw. `view` is checked for the paths it names
// alone, while `changes` must match the whole recorded list, order included.
struct Row {
    const char* name;
    std::function<void(OverlayFiles&, const OverlayFilesTest&)> op;
    std::map<std::string, std::string> view;  // game-relative path -> Shown
    std::vector<std::string> changes;
    std::string error;  // a part of the message the operation throws with
};

// Each operation once on a fresh overlay: what the overlay shows afterwards,
// what it records, and that the real folders stay as they were.
TEST_F(OverlayFilesTest, EachOperationChangesTheViewAndRecordsItsChange) {
    const auto G = [](const OverlayFilesTest& t, const std::string& rel) { return t.Game(rel); };
    const auto T = [](const OverlayFilesTest& t, const std::string& rel) { return t.Temp(rel); };
    // The rows hold it by reference, so it has to live as long as the table does.
    std::error_code ec;
    const std::vector<Row> rows = {
        {"ReplaceFile",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             o.ReplaceFile(G(t, "data/t.txt"), "b\r\n");
         },
         {{"data/t.txt", "b\r\n"}},
         {"text data/t.txt"},
         ""},
        {"CopyFile new",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             o.CopyFile(T(t, "n.dff"), G(t, "data/n.dff"));
         },
         {{"data/n.dff", "N"}, {"data", "<n.dff,t.txt>"}},
         {"created data/n.dff"},
         ""},
        {"CopyFile over a file",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             o.CopyFile(T(t, "n.dff"), G(t, "old.txt"));
         },
         {{"old.txt", "N"}},
         {"overwritten old.txt"},
         ""},
        {"CopyFile onto a folder",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             // A refused operation must leave neither a changed view nor a record, so the list of
             // changes stays empty.
             o.CopyFile(T(t, "n.dff"), G(t, "dir"));
         },
         {{"dir", "<x.txt>"}},
         {},
         "Ziel ist ein Ordner"},
        {"DeleteFile",
         [&](OverlayFiles& o, const OverlayFilesTest& t) { o.DeleteFile(G(t, "old.txt")); },
         {{"old.txt", "-"}},
         {"deleted old.txt"},
         ""},
        {"DeleteFile of nothing",
         [&](OverlayFiles& o, const OverlayFilesTest& t) { o.DeleteFile(G(t, "none.txt")); },
         {},
         {},
         "nicht l\xC3\xB6schen"},
        {"a Move: copy, delete, Moved",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             // A move reaches the overlay as three calls. The copy and the delete must not stay in
             // the list as "created" and "deleted": Moved, called last, turns them into the one
             // change expected here.
             o.CopyFile(G(t, "old.txt"), G(t, "data/old.txt"));
             o.DeleteFile(G(t, "old.txt"));
             o.Moved(G(t, "old.txt"), G(t, "data/old.txt"));
         },
         {{"old.txt", "-"}, {"data/old.txt", "o"}},
         {"moved old.txt -> data/old.txt"},
         ""},
        {"Rename a folder",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             // Renaming a folder has to carry along files that the overlay itself has not touched,
             // so the view asks for x.txt below the new name.
             o.Rename(G(t, "dir"), G(t, "dir2"), ec);
         },
         {{"dir", "-"}, {"dir2/x.txt", "x"}},
         {"renamed dir -> dir2"},
         ""},
        {"CreateFolder",
         [&](OverlayFiles& o, const OverlayFilesTest& t) { o.CreateFolder(G(t, "new"), ec); },
         {{"new", "<>"}},
         {"mkdir new"},
         ""},
        {"RemoveFolder",
         [&](OverlayFiles& o, const OverlayFilesTest& t) { o.RemoveFolder(G(t, "empty"), ec); },
         {{"empty", "-"}},
         {"rmdir empty"},
         ""},
        {"WriteTarget",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             // The caller writes to the path it is given and the overlay shows the result at the
             // path it asked about. The snapshot after the row proves that the path given is not
             // the one in the game folder.
             WriteFile(o.WriteTarget(G(t, "w.txt")), "W");
         },
         {{"w.txt", "W"}},
         {"created w.txt"},
         ""},
        {"DiscardFile of a scratch file",
         [&](OverlayFiles& o, const OverlayFilesTest& t) { o.DiscardFile(T(t, "n.dff")); },
         {},
         {},
         ""},
        {"LineMatched",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             // This just records that an edit found its line; the text stays as it was. The plan
             // needs the record to see that one mod's edit hangs on another's.
             o.LineMatched(G(t, "data/t.txt"), "a");
         },
         {{"data/t.txt", "a\r\n"}},
         {"matched data/t.txt a"},
         ""},
        {"EditArchive: an add",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             o.EditArchive(G(t, "models/gta3.img"),
                           Items{{Items::value_type::kAdd, T(t, "n.dff"), {}}});
         },
         {{"models/gta3.img", "img:a.dff=A;n.dff=N;"}},
         {"entry+ models/gta3.img n.dff"},
         ""},
        {"EditArchive: a replacement",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             // Removing an entry and adding one of the same name in a single call is recorded as
             // one replacement, not as "entry-" and "entry+". The removal is written "A.DFF" to
             // show that entry names match whatever their case.
             o.EditArchive(G(t, "models/gta3.img"),
                           Items{{Items::value_type::kRemove, {}, "A.DFF"},
                                 {Items::value_type::kAdd, T(t, "a.dff"), {}}});
         },
         {{"models/gta3.img", "img:a.dff=A2;"}},
         {"entry= models/gta3.img a.dff"},
         ""},
        {"EditArchive: a removal",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             o.EditArchive(G(t, "models/gta3.img"),
                           Items{{Items::value_type::kRemove, {}, "a.dff"}});
         },
         {{"models/gta3.img", "img:"}},
         {"entry- models/gta3.img a.dff"},
         ""},
        {"RebuildArchive",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             o.RebuildArchive(G(t, "models/gta3.img"), nullptr);
         },
         {{"models/gta3.img", "img:a.dff=A;"}},
         {"rebuilt models/gta3.img"},
         ""},
        {"an edited archive renamed keeps its entries",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             // The edit is recorded under the old name because the rename comes after it; the
             // recorded path is not rewritten, while the view shows the edited entries under the
             // new name.
             o.EditArchive(G(t, "models/gta3.img"),
                           Items{{Items::value_type::kAdd, T(t, "n.dff"), {}}});
             o.Rename(G(t, "models/gta3.img"), G(t, "models/b.img"), ec);
         },
         {{"models/gta3.img", "-"}, {"models/b.img", "img:a.dff=A;n.dff=N;"}},
         {"entry+ models/gta3.img n.dff", "renamed models/gta3.img -> models/b.img"},
         ""},
        {"the journal folder is refused",
         [&](OverlayFiles& o, const OverlayFilesTest& t) {
             o.ReplaceFile(G(t, ".skav-undo/x"), "x");
         },
         {},
         {},
         "undo journal"},
    };
    // Each row gets its own overlay and a snapshot taken before it, so a row can be read and
    // changed without regard to the others.
    for (const Row& row : rows) {
        const test::Tree before = test::Snapshot(dir.path());
        OverlayFiles overlay(Temp(".plan"), Game());
        std::string error;
        // The exception is turned into text, so that a row that throws is still checked for its
        // view and its changes, and the rows after it still run.
        try {
            row.op(overlay, *this);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (row.error.empty()) {
            EXPECT_EQ(error, "") << row.name;
        } else {
            EXPECT_NE(error.find(row.error), std::string::npos) << row.name << ": " << error;
        }
        for (const auto& [rel, shown] : row.view) {
            EXPECT_EQ(Shown(overlay, Game(rel)), shown) << row.name << ": " << rel;
        }
        std::vector<std::string> changes;
        for (const PlanChange& c : overlay.Changes()) {
            changes.push_back(Change(overlay, c));
        }
        EXPECT_EQ(changes, row.changes) << row.name;
        test::Tree after = test::Snapshot(dir.path());
        // The scratch folder is the overlay's own.
        for (auto it = after.begin(); it != after.end();) {
            // rfind with position 0 asks whether the key starts with the prefix. erase gives back
            // the next iterator, which is why the loop head has no step of its own.
            it = it->first.rfind("inst_temp/.plan/", 0) == 0 ? after.erase(it) : std::next(it);
        }
        EXPECT_EQ(after, before) << row.name << ": the overlay wrote outside its scratch folder";
        // Scratch files left here would be in the next row's first snapshot but are filtered out
        // of its second, and the two would then differ without a fault of the overlay.
        fs::remove_all(Temp(".plan"));
        fs::create_directories(Temp(".plan"));
    }
}

// An archive the plan has edited reads, byte for byte, as the real edit
// leaves it: as a file (ReadAll, Backing) and entry by entry, after adds that
// move blocks, removals and a rebuild, each as the same items on a copy with
// the real archive.
TEST_F(OverlayFilesTest, AnEditedArchiveReadsAsTheRealEditLeavesIt) {
    std::vector<std::pair<std::string, std::string>> files;
    // Contents differ in length and letter, so an entry read from the wrong place shows: f0 is
    // empty, f1 is 37 times 'b', and f61 has 61 * 37 = 2257 bytes of 'j'.
    for (int i = 0; i < 62; ++i) {
        files.emplace_back("f" + std::to_string(i) + ".dff",
                           std::string(i * 37 % 3000, 'a' + i % 26));
    }
    test::MakeArchive(Game("models/big.img"), files);
    // The files to add have 100, 1099, 2098, 3097 and 4096 bytes.
    for (int i = 0; i < 5; ++i) {
        WriteFile(Temp("n" + std::to_string(i) + ".txd"), std::string(100 + 999 * i, 'N'));
    }
    // The steps take the common base class, so the very same call runs on the disk and on the
    // overlay. They build on each other: the third removes n1.txd, which the first added, so their
    // order is fixed.
    const std::vector<std::function<void(ScriptFiles&, const fs::path&)>> steps = {
        [&](ScriptFiles& f, const fs::path& img) {
            f.EditArchive(img, Items{{Items::value_type::kAdd, Temp("n0.txd"), {}},
                                     {Items::value_type::kAdd, Temp("n1.txd"), {}},
                                     {Items::value_type::kAdd, Temp("n2.txd"), {}}});
        },
        [&](ScriptFiles& f, const fs::path& img) {
            f.EditArchive(img, Items{{Items::value_type::kRemove, {}, "F3.DFF"}});
        },
        [&](ScriptFiles& f, const fs::path& img) {
            f.EditArchive(img, Items{{Items::value_type::kRemove, {}, "f0.dff"},
                                     {Items::value_type::kAdd, Temp("n3.txd"), {}},
                                     {Items::value_type::kRemove, {}, "n1.txd"}});
        },
        [&](ScriptFiles& f, const fs::path& img) { f.RebuildArchive(img, nullptr); },
        [&](ScriptFiles& f, const fs::path& img) {
            f.EditArchive(img, Items{{Items::value_type::kAdd, Temp("n4.txd"), {}}});
        },
    };
    // The real edits go to a copy outside the game folder, so the archive there can be compared
    // with `original` at the end.
    const fs::path real = dir / "real.img";
    fs::copy_file(Game("models/big.img"), real);
    const std::string original = ReadFile(real);
    RealScriptFiles disk;
    OverlayFiles overlay(Temp(".plan"), Game());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i](disk, real);
        steps[i](overlay, Game("models/big.img"));
        const std::string bytes = ReadFile(real);
        // Compared with ASSERT because a wrong archive would make the later steps fail as well and
        // hide the step that broke it.
        ASSERT_EQ(overlay.ReadAll(Game("models/big.img")), bytes) << "step " << i;
        EXPECT_EQ(ReadFile(overlay.Backing(Game("models/big.img"))), bytes) << "step " << i;
        // The names come from the real archive's list, so an entry that the overlay has lost fails
        // here too.
        for (const ImgEntry& e : disk.ListArchive(real)) {
            EXPECT_EQ(overlay.ReadArchiveEntry(Game("models/big.img"), e.Name),
                      disk.ReadArchiveEntry(real, e.Name))
                << "step " << i << ": " << e.Name;
        }
    }
    EXPECT_EQ(ReadFile(Game("models/big.img")), original) << "the plan wrote the archive";
}

}  // namespace
}  // namespace skav
