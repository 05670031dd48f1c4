// The engine's safety rules beyond the plain command semantics: errors are
// recorded, unpacking is bounded, changes are announced before they happen.

#include <gtest/gtest.h>

#include "core/config/status_log.h"
#include "core/script/engine_fixture.h"
#include "core/script/journalled_files.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class EngineSafetyTest : public test::EngineTest {};

TEST_F(EngineSafetyTest, StatusTextsAndErrorsGoToTheStatusLog) {
    // The log gets a clock that stands still, and the searches below start at the tab, so neither
    // depends on the time of the run. The log file lies beside the game folder, where the state
    // comparison in Run does not see it.
    StatusLog log(dir / "skav.log", [] { return std::chrono::system_clock::time_point{}; });
    log.SetEnabled(true);
    host.SetStatusLog(&log);
    WriteFile(Game("data/f.txt"), "a\r\n");
    Run({"RemoveLine {", G("data\\f.txt"), "zzz", "-", "}", "Delete {", G("gone.txt"), "}"});
    const std::string text = ReadFile(dir / "skav.log");
    // The single byte F6 is the o umlaut in Windows-1252, the encoding expected in the log.
    EXPECT_NE(text.find("\tL\xF6sche Zeile...f.txt\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tFehler: Zeile 4 (RemoveLine): keine passende Zeile in "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\tFehler: Zeile 7 (Delete): "), std::string::npos) << text;
    EXPECT_EQ(text.find("bas"), std::string::npos) << text;
}

TEST_F(EngineSafetyTest, UnpackingPastTheLimitStopsAndLeavesNothing) {
    UsePack({{"big.dat", std::string(100000, 'z')}, {"small.dat", "s"}});
    env.UnpackLimit = 50000;
    // small.dat comes first and is finished before big.dat, with 100000 bytes against a limit of
    // 50000, stops the run. The checks below want the first file kept and no part of the second in
    // data or temp.
    const ScriptResult r = Run({"Copy {", "data", "small.dat", "big.dat", "}"});
    ASSERT_TRUE(r.Stopped());
    EXPECT_NE(r.StopError->Message.find("big.dat"), std::string::npos);
    EXPECT_EQ(test::Snapshot(Game("data")), (test::Tree{{"small.dat", "s"}}));
    EXPECT_TRUE(fs::is_empty(Temp()));
}

// Writes each announcement down as a verb and paths relative to root, so the order of changes can
// be compared as a plain list. root must be set before the first call.
class Recorder : public ChangeRecorder {
public:
    std::vector<std::string> calls;
    fs::path root;
    // Works for a path that is not there yet, as with a folder about to be created. A path outside
    // root would show up with a leading "..".
    std::string Rel(const fs::path& p) const { return fs::relative(p, root).generic_string(); }
    void BeforeWriteFile(const fs::path& f) override { calls.push_back("write " + Rel(f)); }
    void BeforeDelete(const fs::path& f) override { calls.push_back("delete " + Rel(f)); }
    void BeforeRename(const fs::path& a, const fs::path& b) override {
        calls.push_back("rename " + Rel(a) + " " + Rel(b));
    }
    void BeforeCreateFolder(const fs::path& f) override { calls.push_back("mkdir " + Rel(f)); }
    void BeforeRemoveFolder(const fs::path& f) override { calls.push_back("rmdir " + Rel(f)); }
    void BeforeArchiveEdit(const fs::path& f) override { calls.push_back("img " + Rel(f)); }
};

TEST_F(EngineSafetyTest, EveryGameFolderChangeIsAnnouncedFirst) {
    Recorder rec;
    rec.root = Game();
    JournalledFiles journalled(rec, env.GameFolderNative, env.TempFolderNative);
    env.UseFiles(journalled);
    // These files are written straight to disk, past the journalled files, and so do not appear in
    // the recorded calls.
    WriteFile(Game("data/f.txt"), "a\r\n");
    WriteFile(Game("old.txt"), "o");
    test::MakeArchive(Game("models/gta3.img"), {{"a.dff", "A"}});
    UsePack({{"n.dff", "N"}, {"c.txt", "C"}});
    const ScriptResult r = Run({"AddLine {",
                                G("data\\f.txt"),
                                "a",
                                "b",
                                "c",
                                "d",
                                "}",  // one rewrite per block
                                "Copy {",
                                "data",
                                "c.txt",
                                "}",  //
                                "Delete {",
                                G("old.txt"),
                                "}",  //
                                "CreateFolder {",
                                G(),
                                "new",
                                "}",  //
                                "Rename {",
                                G("new"),
                                "renamed",
                                "}",  //
                                "RemoveFolder {",
                                G("renamed"),
                                "x",
                                "}",  //
                                "AddIMG {",
                                "models\\gta3.img",
                                "n.dff",
                                "}",  //
                                "RebuildIMG {",
                                "models\\gta3.img",
                                "}"});
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    // Run plans the script before running it, so one entry per change also means that planning
    // announces nothing. AddLine puts in three lines with a single write, and the archive is
    // announced twice, once for AddIMG and once for RebuildIMG.
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"write data/f.txt", "write data/c.txt", "delete old.txt",
                                        "mkdir new", "rename new renamed", "rmdir renamed",
                                        "img models/gta3.img", "img models/gta3.img"}));
    EXPECT_EQ(ReadFile(Game("data/f.txt")), "a\r\nb\r\nc\r\nd\r\n");
}

TEST_F(EngineSafetyTest, BlockEditsAreOnDiskBeforeTheNextBlock) {
    WriteFile(Game("data/f.txt"), "a\r\n");
    // If the new line b were held back, IfExistGoto would not find it and would go to :no, where
    // the file is deleted. The file being there with both lines therefore proves that the edit was
    // written before the next block looked.
    Run({"AddLine {", G("data\\f.txt"), "a", "b", "}",  //
         "IfExistGoto {", "line", G("data\\f.txt"), "b", "yes", "no", "}", ":no", "Delete {",
         G("data\\f.txt"), "}", ":yes"});
    EXPECT_EQ(ReadFile(Game("data/f.txt")), "a\r\nb\r\n");
}

}  // namespace
}  // namespace skav
