#include "core/script/archive_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/script/engine_fixture.h"
#include "support/fifo_watch.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::Directory;
using test::ReadFile;
using test::WriteFile;
using Dir = std::vector<std::pair<std::string, std::uint64_t>>;

class ArchiveCommandsTest : public test::EngineTest {
protected:
    void SetUp() override {
        fs::create_directories(Game("models"));
        test::MakeArchive(Game("models/gta3.img"), {{"a.dff", "A"}, {"b.txd", "B"}});
        UsePack({{"new1.dff", std::string(3000, 'x')}, {"new2.txd", "N2"}, {"b.txd", "B2"}});
    }
    std::string Entry(const fs::path& img, const std::string& name) {
        ImgArchive t;
        t.Load(img);
        const fs::path out = dir / "export.bin";
        EXPECT_TRUE(t.Export(name, out)) << name;
        return ReadFile(out);
    }
};

TEST_F(ArchiveCommandsTest, AddTwoFilesInOrder) {
    const ScriptResult r = Run({"AddIMG {", "models\\gta3.img", "new1.dff", "new2.txd", "}"});
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    EXPECT_EQ(Directory(Game("models/gta3.img")),
              (Dir{{"a.dff", 2048}, {"b.txd", 2048}, {"new1.dff", 4096}, {"new2.txd", 2048}}));
    EXPECT_EQ(Entry(Game("models/gta3.img"), "new2.txd").substr(0, 2), "N2");
    EXPECT_TRUE(fs::is_empty(Temp()));
    EXPECT_TRUE(host.SawStatus("F\xFCge zu gta3.img hinzu...new1.dff"));
    EXPECT_EQ(host.StatusPrefix(), "Dekomprimieren: new2.txd...");
}

TEST_F(ArchiveCommandsTest, ReplaceRemoveRebuildThenAddAgain) {
    const ScriptResult r = Run({"ReplaceIMG {", "models\\gta3.img", "b.txd", "new2.txd", "}",
                                "RemoveIMG {", "models\\gta3.img", "A.DFF", "absent.dff", "}",
                                "RebuildIMG {", "models\\gta3.img", "}",  //
                                "AddIMG {", "models\\gta3.img", "new1.dff", "}"});
    EXPECT_TRUE(r.Clean()) << (r.FirstError() ? r.FirstError()->Message : "");
    // b.txd replaced (moved to the end), new2.txd simply added, a.dff removed
    // ignoring case, the absent name changing nothing; after the rebuild the
    // reloaded archive takes the new entry.
    EXPECT_EQ(Directory(Game("models/gta3.img")),
              (Dir{{"b.txd", 2048}, {"new2.txd", 2048}, {"new1.dff", 4096}}));
    EXPECT_EQ(Entry(Game("models/gta3.img"), "b.txd").substr(0, 2), "B2");
    // Compacted by the rebuild (header sector plus two blocks), then one more block.
    EXPECT_EQ(fs::file_size(Game("models/gta3.img")), 5u * 2048);
    EXPECT_TRUE(host.SawStatus("Ersetze in gta3.img ...b.txd"));
    EXPECT_TRUE(host.SawStatus("L\xF6sche aus gta3.img ...A.DFF"));
    EXPECT_TRUE(host.SawStatus("Baue Archiv neu auf...gta3.img"));
    EXPECT_TRUE(fs::is_empty(Temp()));
}

// An archive whose last entry claims more sectors than the file holds: the
// added entries go after that claim, so the second block is no "overlapping
// entries", and the plan (checked by Run) predicts exactly that.
TEST_F(ArchiveCommandsTest, AddAfterAnEntryThatClaimsPastTheEndOfTheFile) {
    std::string bytes(2 * 2048, '\0');
    bytes.replace(0, 8, std::string("VER2\x01\0\0\0", 8));
    bytes.replace(8, 15, std::string("\x01\0\0\0\x04\0\0\0cut.dff", 15));
    bytes.replace(2048, 3, "abc");
    WriteFile(Game("models/cut.img"), bytes);
    const ScriptResult r = Run({"AddIMG {", "models\\cut.img", "new2.txd", "}",  //
                                "AddIMG {", "models\\cut.img", "new1.dff", "}"});
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    EXPECT_EQ(Directory(Game("models/cut.img")),
              (Dir{{"cut.dff", 4 * 2048}, {"new2.txd", 2048}, {"new1.dff", 4096}}));
    EXPECT_EQ(fs::file_size(Game("models/cut.img")), 8u * 2048);
}

// A later line that reads an archive the script has edited reads it as the
// edit left it, in the plan as in the run (Run checks that the plan takes the
// same branch): the text of an added entry is found in the archive's bytes,
// also after a rebuild.
TEST_F(ArchiveCommandsTest, ALaterLineReadsTheEditedArchive) {
    UsePack({{"mark.txt", "\r\nMARKE\r\n"}});
    const ScriptResult r = Run({"AddIMG {",
                                "models\\gta3.img",
                                "mark.txt",
                                "}",  //
                                "IfExistGoto {",
                                "line",
                                "models\\gta3.img",
                                "MARKE",
                                "ja",
                                "nein",
                                "}",
                                ":nein",
                                "Delete {",
                                "models\\gta3.img",
                                "}",
                                ":ja",  //
                                "RebuildIMG {",
                                "models\\gta3.img",
                                "}",  //
                                "IfExistGoto {",
                                "line",
                                "models\\gta3.img",
                                "MARKE",
                                "zwei",
                                "drei",
                                "}",
                                ":drei",
                                "Delete {",
                                "models\\gta3.img",
                                "}",
                                ":zwei"});
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    EXPECT_EQ(Directory(Game("models/gta3.img")),
              (Dir{{"a.dff", 2048}, {"b.txd", 2048}, {"mark.txt", 2048}}));
}

// A plan keeps an unpacked file unwritten until a later line reads it: as
// an archive to edit, as text to edit, as the source of an add.
TEST_F(ArchiveCommandsTest, LaterLinesReadUnpackedFilesInThePlanAsInTheRun) {
    test::MakeArchive(dir / "extra.img", {{"x.dff", "X"}});
    UsePack({{"extra.img", ReadFile(dir / "extra.img")},
             {"notes.txt", "Kopf\r\nAlt\r\n"},
             {"new2.txd", "N2"}});
    fs::create_directories(Game("data"));
    const ScriptResult r = Run({"Copy {",
                                "models",
                                "extra.img",
                                "}",  //
                                "AddIMG {",
                                "models\\extra.img",
                                "new2.txd",
                                "}",  //
                                "Copy {",
                                "data",
                                "notes.txt",
                                "}",  //
                                "AddLine {",
                                "data\\notes.txt",
                                "Kopf",
                                "Neu",
                                "}",  //
                                "Move {",
                                "data",
                                "new2.txd",
                                "}",  //
                                "AddIMG {",
                                "models\\gta3.img",
                                "new2.txd",
                                "}",  //
                                "IfExistGoto {",
                                "line",
                                "data\\notes.txt",
                                "Neu",
                                "ja",
                                "nein",
                                "}",  //
                                ":nein",
                                "Delete {",
                                "models\\gta3.img",
                                "}",
                                ":ja"});
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    EXPECT_EQ(Directory(Game("models/extra.img")), (Dir{{"x.dff", 2048}, {"new2.txd", 2048}}));
    EXPECT_EQ(ReadFile(Game("data/notes.txt")), "Kopf\r\nNeu\r\nAlt\r\n");
    EXPECT_EQ(ReadFile(Game("data/new2.txd")), "N2");
    EXPECT_TRUE(fs::is_empty(Temp()));
}

TEST_F(ArchiveCommandsTest, RebuildLeavesTheBarAtItsLastState) {
    test::MakeArchive(Game("models/other.img"), {{"x", "1"}, {"y", "2"}, {"z", "3"}});
    const ScriptResult r =
        Run({"RebuildIMG {", "models\\gta3.img", "models\\other.img", "}", "; more", "; lines"});
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    // The second archive is shown with the first one's name as prefix.
    EXPECT_EQ(host.statuses.back(), "Baue Archiv neu auf...gta3.img");
    // The status already read that text when the second rebuild began, so the
    // bar kept the first archive's entry count as its maximum.
    EXPECT_EQ(host.ModProgress().Max(), 2);
    EXPECT_EQ(host.ModProgress().Value(), 2);
    EXPECT_GE(host.processed, 5 + 5);  // every line and every copied entry
}

TEST_F(ArchiveCommandsTest, FailuresStopTheScript) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
    };
    WriteFile(Game("models/fake.img"), "not an archive");
    const Row rows[] = {
        {"PackedFileMissing", {"AddIMG {", "models\\gta3.img", "missing.dff", "}"}},
        {"ReplaceWithMissingKeepsEntry", {"ReplaceIMG {", "models\\gta3.img", "a.dff", "}"}},
        {"ArchiveMissing", {"AddIMG {", "models\\none.img", "new1.dff", "}"}},
        {"NotAnArchive", {"RemoveIMG {", "models\\fake.img", "a.dff", "}"}},
        {"RebuildMissing", {"RebuildIMG {", "models\\none.img", "}"}},
        {"OutsideTheGameFolder", {"AddIMG {", "..\\pack.vexa", "new1.dff", "}"}},
    };
    const auto before = test::Snapshot(Game());
    for (const Row& row : rows) {
        // A successful load of another archive first: its bookkeeping must
        // never be applied to the archive of the failing block.
        files.ListArchive(Game("models/gta3.img"));
        EXPECT_TRUE(Run(row.lines).Stopped()) << row.name;
        EXPECT_EQ(test::Snapshot(Game()), before) << row.name;
        EXPECT_TRUE(fs::is_empty(Temp())) << row.name;
    }
    EXPECT_EQ(Directory(dir / "pack.vexa").size(), 3u);
}

// A plan inflates a packed file straight out of the pack, without the copy
// that the run makes at TempFolder\name.tmp first. Whatever stands at that
// name or at the name it is inflated to, the plan must stop where the run
// stops, with its message, and leave the temp folder as the run does.
TEST_F(ArchiveCommandsTest, WhatStandsInTheTempFolderStopsThePlanAsTheRun) {
    struct Row {
        const char* name;
        const char* at;
        std::function<void(const fs::path&)> make;
        bool stops;
    };
    const Row rows[] = {
        {"Nothing", "b.txd.tmp", [](const fs::path&) {}, false},
        {"LeftoverFile", "b.txd.tmp", [](const fs::path& p) { WriteFile(p, "old"); }, false},
        {"FolderAtTheCopy", "b.txd.tmp", [](const fs::path& p) { fs::create_directory(p); }, true},
        {"FolderAtThePlainFile", "b.txd", [](const fs::path& p) { fs::create_directory(p); }, true},
        {"LinkOut", "b.txd.tmp",
         [this](const fs::path& p) { fs::create_symlink(dir / "outside", p); }, true},
        {"LinkInside", "b.txd.tmp",
         [this](const fs::path& p) { fs::create_symlink(Temp() / "other", p); }, false},
    };
    const std::vector<std::string> script = {"ReplaceIMG {", "models\\gta3.img", "b.txd", "}"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.make(Temp() / row.at);
        std::optional<PlanSession> planned(std::in_place, env);
        const Plan plan = planned->RunScript(test::Lines(script), "script", {});
        planned.reset();
        const ScriptResult r = Run(script);  // the plan once more, then the run
        EXPECT_EQ(r.Stopped(), row.stops) << test::Why(r);
        std::vector<std::string> said;
        for (const ScriptError& e : r.Errors) {
            said.push_back(e.Message);
        }
        if (r.StopError) {
            said.push_back(r.StopError->Message);
        }
        std::vector<std::string> planSaid;
        ASSERT_EQ(plan.Steps.size(), 1u);
        for (const ScriptError& e : plan.Steps[0].Errors) {
            planSaid.push_back(e.Message);
        }
        EXPECT_EQ(planSaid, said);
        EXPECT_FALSE(fs::exists(dir / "outside"));
        EXPECT_FALSE(fs::exists(Temp() / "other"));
        if (!row.stops) {
            EXPECT_TRUE(fs::is_empty(Temp()));
        }
        fs::remove_all(Temp() / row.at);
        test::MakeArchive(Game("models/gta3.img"), {{"a.dff", "A"}, {"b.txd", "B"}});
    }
}

// The entry lines of a block make files in the temp folder. When the
// archive's path lies in it or passes through it, a line can change what the
// path leads to: here the second line unpacks a file in place of a link on
// the archive's way, so from the third line on the path no longer leads to
// the game's archive, and the block's edit fails on what it leads to now.
// Plan and run agree, and the game's archive is left as it was.
TEST_F(ArchiveCommandsTest, ALineThatReplacesALinkOnTheArchivesWayRedirectsTheLaterLines) {
    UsePack({{"new2.txd", "N2"}, {"l.img", "L"}, {"hop", "H"}, {"b.txd", "B2"}});
    struct Row {
        const char* name;
        std::function<void()> make;
        std::string archive;
        std::string unpacked;  // the name of the link the second line replaces
    };
    const Row rows[] = {
        {"ArchiveALinkInTheTempFolder",
         [this] { fs::create_symlink(Game("models/gta3.img"), Temp() / "l.img"); },
         env.TempFolder + "\\l.img", "l.img"},
        {"FolderLinkThroughTheTempFolder",
         [this] {
             fs::create_directory_symlink(Temp() / "hop", Game("mods"));
             fs::create_directory_symlink(Game("models"), Temp() / "hop");
         },
         // The plan too: it no longer follows the folder link that the
         // second line replaced (it went on to models/gta3.img before).
         "mods\\gta3.img", "hop"},
    };
    const auto before = Directory(Game("models/gta3.img"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.make();
        const ScriptResult r =
            Run({"ReplaceIMG {", row.archive, "new2.txd", row.unpacked, "b.txd", "}"});
        // The block's edit went to where the path leads now.
        EXPECT_TRUE(r.Stopped() && r.StopError->Message.find(Temp().string()) != std::string::npos)
            << test::Why(r);
        EXPECT_EQ(Directory(Game("models/gta3.img")), before);
        EXPECT_TRUE(fs::is_empty(Temp()));
        fs::remove(Game("mods"));
    }
}

// The same for the game folder itself, named through a link in the temp
// folder: the second line unpacks a file in place of that link, so the
// folder the link led to is no longer the game folder, and the third line's
// file, a link into it, is refused.
TEST_F(ArchiveCommandsTest, ALineThatReplacesTheLinkToTheGameFolderConfinesTheLaterLines) {
    UsePack({{"new2.txd", "N2"}, {"g", "G"}, {"x.dff", "X"}});
    const fs::path real = Game();
    const auto before = Directory(real / "models/gta3.img");
    fs::create_directory_symlink(real, Temp() / "g");
    fs::create_symlink(real / "models/x.dff", Temp() / "x.dff");
    SetScriptFolders(env, Temp() / "g", Temp());
    checkPlan = false;  // the run replaces the game folder: no state to compare
    const ScriptResult r = Run({"ReplaceIMG {", "models\\gta3.img", "new2.txd", "g", "x.dff", "}"});
    EXPECT_TRUE(r.StopError && r.StopError->Grade == ScriptErrorGrade::Refused) << test::Why(r);
    EXPECT_EQ(Directory(real / "models/gta3.img"), before);
    EXPECT_FALSE(fs::exists(real / "models/x.dff"));
}

// Reading is not confined, so a script can name any path: a FIFO or a device
// is not an archive and is never opened (its open would block for ever).
TEST_F(ArchiveCommandsTest, AFifoIsNoArchiveAndIsNeverOpened) {
    const std::vector<std::string> scripts[] = {
        {"IfExistGoto {", "img", "models\\fifo.img", "a.dff", "ja", "nein", "}", ":ja", ":nein"},
        {"AddIMG {", "models\\fifo.img", "new2.txd", "}"},
        {"RemoveIMG {", "models\\fifo.img", "a.dff", "}"},
    };
    for (const std::vector<std::string>& script : scripts) {
        SCOPED_TRACE(script[0]);
        test::FifoWatch fifo(Game("models/fifo.img"));
        const ScriptResult r = Run(script);
        EXPECT_FALSE(fifo.Stop()) << "the FIFO was opened";
        EXPECT_EQ(r.Clean(), script[0] == "IfExistGoto {") << test::Why(r);
        fs::remove(Game("models/fifo.img"));
    }
}

}  // namespace
}  // namespace skav
