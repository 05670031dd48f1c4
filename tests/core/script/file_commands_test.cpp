/*
 * Tests the script commands that copy, move, delete, rename and open files and folders, and the
 * refusal of changes that lead out of the game and temp folders. A test puts files on disk or into
 * the pack, sends a short script through the fixture's Run, and compares the result, the folder
 * trees and what host recorded. Run also checks each script against its plan, so the table rows
 * cover both. Rows share one fixture, so what an earlier row left behind is reset where a later
 * one depends on it.
 */
#include "core/script/file_commands.h"

#include <gtest/gtest.h>

#include "core/platform/codepage.h"
#include "core/script/engine_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::Tree;
using test::WriteFile;

class FileCommandsTest : public test::EngineTest {
protected:
    // Script text for a path in a folder next to the game folder. Outside("") ends in a backslash,
    // which G() does not add.
    std::string Outside(std::string_view rel) const {
        return WindowsTextOf(dir / "outside", std::nullopt) + "\\" + std::string(rel);
    }
};

TEST_F(FileCommandsTest, CopyOfAPackedFileLeavesNothingInTemp) {
    UsePack({{"car.txd", "TXD bytes"}, {"other.dff", "DFF"}});
    const ScriptResult r = Run({"Copy {", "data", "car.txd", "}"});
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    EXPECT_EQ(ReadFile(Game("data/car.txd")), "TXD bytes");
    EXPECT_TRUE(fs::is_empty(Temp()));
    // The prefix set for unpacking is still there after the run; the progress texts are this
    // prefix with the percentage added.
    EXPECT_EQ(host.StatusPrefix(), "Dekomprimieren: car.txd...");
    EXPECT_TRUE(host.SawStatus("Kopiere Datei...car.txd"));
    EXPECT_TRUE(host.SawStatus("Dekomprimieren: car.txd...100%"));
}

TEST_F(FileCommandsTest, CopyKeepsAndMoveDeletesAnExistingSource) {
    WriteFile(Game("mods/a.txt"), "A");
    WriteFile(Game("mods/b.txt"), "B");
    // An older file of the same name at the target, which Move has to replace.
    WriteFile(Game("data/b.txt"), "old");
    const ScriptResult r = Run({"Copy {", "data", G("mods\\a.txt"), "}",  //
                                "Move {", G("data"), G("mods\\b.txt"), "}"});
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    // Comparing the whole tree also shows that mods/b.txt is gone while its folder stays.
    EXPECT_EQ(test::Snapshot(Game()), (Tree{{"data", "<dir>"},
                                            {"data/a.txt", "A"},
                                            {"data/b.txt", "B"},
                                            {"mods", "<dir>"},
                                            {"mods/a.txt", "A"}}));
    EXPECT_TRUE(host.SawStatus("Verschiebe Datei...b.txt"));
}

TEST_F(FileCommandsTest, MoveOfAPackedFileLeavesNothingInTemp) {
    UsePack({{"x.dat", "X"}});
    EXPECT_TRUE(Run({"Move {", "data", "x.dat", "}"}).Clean());
    EXPECT_EQ(ReadFile(Game("data/x.dat")), "X");
    EXPECT_TRUE(fs::is_empty(Temp()));
}

TEST_F(FileCommandsTest, CopyFailures) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
    };
    UsePack({{"x.dat", "X"}});
    const Row rows[] = {
        {"NeitherOnDiskNorInPack", {"Copy {", "data", "nothing.dat", "}"}},
        {"NoPackLoaded", {"Copy {", "data", "x.dat", "}"}},
        {"TargetFolderMissing", {"Copy {", "nofolder", "x.dat", "}"}},
    };
    for (const Row& row : rows) {
        // x.dat is in the pack, so the second row fails only because the pack is taken away, and
        // the third, which has it back, because of its folder. The string_view compares the text;
        // two plain pointers would compare addresses.
        env.PackArchive = std::string_view(row.name) == "NoPackLoaded" ? nullptr : &pack;
        const ScriptResult r = Run(row.lines);
        EXPECT_TRUE(r.Stopped()) << row.name;
        EXPECT_TRUE(fs::is_empty(Temp())) << row.name;
    }
}

TEST_F(FileCommandsTest, DeleteStartsAtTheFirstLineAndFallsBackToTemp) {
    WriteFile(Game("data/a.bak"), "");
    WriteFile(Game("data/B.BAK"), "");
    WriteFile(Game("data/keep.txt"), "");
    WriteFile(Temp() / "left.tmp", "");
    // Delete has no folder line, so the wildcard is already its first target. It must match B.BAK
    // in spite of the case, and left.tmp, which is not in the game folder, is found in temp.
    const ScriptResult r = Run({"Delete {", G("data\\*.bak"), "left.tmp", "}"});
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    EXPECT_EQ(test::Snapshot(Game("data")), (Tree{{"keep.txt", ""}}));
    EXPECT_TRUE(fs::is_empty(Temp()));
    EXPECT_TRUE(host.SawStatus("L\xF6sche Datei...B.BAK"));
    EXPECT_TRUE(host.SawStatus("L\xF6sche Datei...left.tmp"));

    // A name or wildcard that matches nothing stops the script; left.tmp went in the run before.
    EXPECT_TRUE(Run({"Delete {", "left.tmp", "}"}).Stopped());
    EXPECT_TRUE(Run({"Delete {", G("data\\*.none"), "}"}).Stopped());
}

// Copy, Move and Delete want a file as written; a folder of the same name in
// the working folder does not hide the packed or temporary file.
TEST_F(FileCommandsTest, AFolderAsWrittenIsNoSourceFile) {
    // The bare name same.dat resolves against the working folder of the process, so the folder
    // that could hide the file has to be made there.
    const fs::path folder = fs::current_path() / "same.dat";
    fs::create_directory(folder);
    UsePack({{"same.dat", "S"}});
    const ScriptResult copy = Run({"Copy {", "data", "same.dat", "}"});
    WriteFile(Temp() / "same.dat", "");
    const ScriptResult del = Run({"Delete {", "same.dat", "}"});
    // The working folder is not part of the test's own directory, so the folder is removed by
    // hand, before the checks, and whether it survived is noted first.
    const bool folderKept = fs::is_directory(folder);
    fs::remove_all(folder);
    EXPECT_TRUE(copy.Clean()) << test::Why(copy);
    EXPECT_EQ(ReadFile(Game("data/same.dat")), "S");
    EXPECT_TRUE(del.Clean()) << test::Why(del);
    EXPECT_TRUE(fs::is_empty(Temp()));
    EXPECT_TRUE(folderKept);
}

TEST_F(FileCommandsTest, FolderCommands) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        bool stops;
        Tree after;  // of the game folder, which starts with data/ and data/f.txt
    };
    const Tree base{{"data", "<dir>"}, {"data/f.txt", "f"}};
    // merge takes over only keys that base lacks. extra is a copy, so its nodes can be moved out.
    auto with = [&](Tree extra) {
        Tree t = base;
        t.merge(extra);
        return t;
    };
    // A stopped script keeps what it did before the failure. RenameSecondLineFails leaves g.txt,
    // since no f.txt remains for the second name; RemoveSecondLineFails has removed e but never
    // gets to create after.
    const Row rows[] = {
        {"CreateTwo",
         {"CreateFolder {", G(), "one", "two", "}"},
         false,
         with({{"one", "<dir>"}, {"two", "<dir>"}})},
        {"CreateExisting", {"CreateFolder {", G(), "data", "}"}, true, base},
        {"CreateOnlyLastLevel", {"CreateFolder {", G(), "a\\b", "}"}, true, base},
        {"RemoveEmpty",
         {"CreateFolder {", G(), "e", "}", "RemoveFolder {", G("e"), "x", "}"},
         false,
         base},
        {"RemoveSecondLineFails",
         {"CreateFolder {", G(), "e", "}", "RemoveFolder {", G("e"), "x", "y", "}",
          "CreateFolder {", G(), "after", "}"},
         true,
         base},
        {"RemoveNotEmpty", {"RemoveFolder {", G("data"), "x", "}"}, true, base},
        {"RenameFile",
         {"Rename {", G("data\\f.txt"), "g.txt", "}"},
         false,
         {{"data", "<dir>"}, {"data/g.txt", "f"}}},
        {"RenameSecondLineFails",
         {"Rename {", G("data\\f.txt"), "g.txt", "h.txt", "}"},
         true,
         {{"data", "<dir>"}, {"data/g.txt", "f"}}},
        {"RenameOntoExisting",
         {"CreateFolder {", G(), "x", "}", "Rename {", G("x"), "data", "}"},
         true,
         with({{"x", "<dir>"}})},
    };
    for (const Row& row : rows) {
        // The game folder is built anew for each row, so none starts from the tree the last one
        // left.
        fs::remove_all(Game());
        WriteFile(Game("data/f.txt"), "f");
        EXPECT_EQ(Run(row.lines).Stopped(), row.stops) << row.name;
        EXPECT_EQ(test::Snapshot(Game()), row.after) << row.name;
    }
}

TEST_F(FileCommandsTest, FolderCommandsFallBackToTemp) {
    const ScriptResult r = Run({"CreateFolder {", "work", "sub", "}"});
    // "work" does not exist as written, so the parent is TempFolder\work.
    EXPECT_TRUE(r.Stopped());
    fs::create_directory(Temp() / "work");
    EXPECT_TRUE(Run({"CreateFolder {", "work", "sub", "}"}).Clean());
    EXPECT_TRUE(fs::is_directory(Temp() / "work/sub"));
    EXPECT_TRUE(host.SawStatus("Erstelle Ordner...sub"));
}

TEST_F(FileCommandsTest, ShellExecuteTargets) {
    WriteFile(Game("readme.txt"), "");
    WriteFile(Game("setup.exe"), "");
    WriteFile(Game("tool"), "");
    // The file has no extension; the execute permission included in owner_all is what makes it
    // count as a program.
    fs::permissions(Game("tool"), fs::perms::owner_all);
    Run({"ShellExecute {", "http://example.com/a", "http://example.com/b", "\\readme.txt",
         "setup.exe", "tool", "missing.txt", "MAILTO:x@example.com", "}"});
    // Of the seven targets two are opened and two asked about. The second web address, missing.txt
    // and the MAILTO line do neither, as they are looked for as files in the game folder. The
    // exact count also shows that the plan made beforehand opened nothing.
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[0].Text, "http://example.com/a");
    EXPECT_TRUE(host.opened[0].IsWebAddress);
    // Third line onwards: resolved in the game folder, so no longer a web address.
    EXPECT_EQ(host.opened[1].Text, G("readme.txt"));
    EXPECT_EQ(host.opened[1].Native, Game("readme.txt"));
    EXPECT_FALSE(host.opened[1].IsProgram);
    ASSERT_EQ(host.asked.size(), 2u);  // the programs, refused
    EXPECT_EQ(host.asked[0].Native, Game("setup.exe"));
    EXPECT_EQ(host.asked[1].Native, Game("tool"));

    // host keeps its recordings from run to run, so the two targets opened above must go before
    // counting again.
    host.opened.clear();
    host.confirmPrograms = true;
    Run({"ShellExecute {", G("setup.exe"), "}"});
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_TRUE(host.opened[0].IsProgram);
}

TEST(ShellTargets, ProgramsAndWebAddresses) {
    EXPECT_TRUE(IsWebAddress("HTTPS://x"));
    EXPECT_TRUE(IsWebAddress("mailto:a@b"));
    EXPECT_FALSE(IsWebAddress("ftp://x"));
    EXPECT_FALSE(IsWebAddress("www.example.com"));
    // The extension decides here, in upper or lower case, and the files need not exist.
    for (const char* name : {"a.EXE", "b.bat", "c.Desktop", "d.sh", "e.jar", "f.reg", "g.ps1"}) {
        EXPECT_TRUE(IsProgramTarget(name, RealFileView())) << name;
    }
    for (const char* name : {"a.txt", "b.html", "c"}) {
        EXPECT_FALSE(IsProgramTarget(name, RealFileView())) << name;
    }
}

// Every change a script makes stays inside the game or temp folder.
TEST_F(FileCommandsTest, ChangesOutsideTheGameFolderAreRefused) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
    };
    // The game and temp folders lie side by side, so "..\outside" leads to the same folder from
    // either. RenameOut climbs two levels because it starts in data. The count of 39 in the last
    // row is 16 characters, the NUL and 22 more; without it the string would end at the NUL.
    const Row rows[] = {
        {"CopyInto", {"Copy {", Outside(""), G("data\\f.txt"), "}"}},
        {"CopyIntoDotDot", {"Copy {", "..\\outside", G("data\\f.txt"), "}"}},
        {"MoveFrom", {"Move {", "data", Outside("o.txt"), "}"}},
        {"Delete", {"Delete {", Outside("o.txt"), "}"}},
        {"DeleteWildcard", {"Delete {", Outside("*.txt"), "}"}},
        {"DeleteViaTempEscape", {"Delete {", "..\\outside\\o.txt", "}"}},
        {"RenameFrom", {"Rename {", Outside("o.txt"), "p.txt", "}"}},
        {"RenameOut", {"Rename {", G("data\\f.txt"), "..\\..\\outside\\f.txt", "}"}},
        {"CreateFolder", {"CreateFolder {", Outside(""), "new", "}"}},
        {"RemoveFolder", {"RemoveFolder {", Outside("empty"), "x", "}"}},
        {"AddLine", {"AddLine {", "..\\outside\\o.txt", "o", "new", "}"}},
        {"AddLineAbsolute", {"AddLine {", Outside("o.txt"), "o", "new", "}"}},
        {"RemoveLine", {"RemoveLine {", "..\\outside\\o.txt", "o", "-", "}"}},
        {"UnpackEscape", {"Copy {", "data", "..\\outside\\o.txt", "}"}},
        // The system reads the path only up to the NUL; the text after it
        // leads back inside.
        {"NulCutsThePath",
         {"Delete {", std::string("..\\outside\\o.txt\0\\..\\..\\game\\data\\f.txt", 39), "}"}},
    };
    fs::create_directories(dir / "outside/empty");
    // Holds the line o that the AddLine and RemoveLine rows look for, so a missing line cannot be
    // what stops them.
    WriteFile(dir / "outside/o.txt", "o\r\n");
    WriteFile(Game("data/f.txt"), "f");
    UsePack({{"f.txt", "packed"}});
    const Tree outside = test::Snapshot(dir / "outside");
    const Tree game = test::Snapshot(Game());
    for (const Row& row : rows) {
        // Cleared so that the last status text checked below belongs to this row.
        host.statuses.clear();
        const ScriptResult r = Run(row.lines);
        // The two ASSERTs come first because back() must not be called on an empty list.
        ASSERT_TRUE(r.Stopped()) << row.name;
        ASSERT_FALSE(host.statuses.empty()) << row.name;
        // rfind with position 0 tries only the start of the text, so 0 means that the message
        // begins this way; the path after it is left open. The literal is split because the e
        // would extend the hex escape.
        EXPECT_EQ(host.statuses.back().rfind("Zugriff verweigert (au\xDF"
                                             "erhalb des Spielordners): ",
                                             0),
                  0u)
            << row.name << ": " << host.statuses.back();
        // Both trees are compared, since a refused command must not have done half its work, such
        // as a Move that has already written its target.
        EXPECT_EQ(test::Snapshot(dir / "outside"), outside) << row.name;
        EXPECT_EQ(test::Snapshot(Game()), game) << row.name;
    }
}

}  // namespace
}  // namespace skav
