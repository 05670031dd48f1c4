// The install session: the interrupted-run check, the run's journal named
// after the ticked mods, and the journal taken off the context afterwards.

#include "core/session/install_session.h"

#include <gtest/gtest.h>

#include "core/app/app_context.h"
#include "core/script/engine_fixture.h"
#include "core/undo/undo_fixture.h"
#include "core/undo/undo_run.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::Lines;

class InstallSessionTest : public ::testing::Test {
protected:
    // Builds a small game folder and a pack in which only the first mod is ticked. Nothing is
    // installed here; each test opens its own session.
    InstallSessionTest() {
        fs::create_directories(dir / "program");
        fs::create_directories(dir / "game/models");
        fs::create_directories(dir / "temp");
        test::WriteFile(dir / "game/gta_sa.exe", "");
        test::WriteFile(dir / "game/data.txt", "old\r\n");
        test::MakeArchive(dir / "game/models/gta3.img", {{"a.dff", "A"}});
        ctx.GameFolder = dir / "game";
        ctx.TempFolder = dir / "temp";
        // Taken once the game files exist and before any run, so that a test can compare the tree
        // after an undo with it.
        original = test::GameTree(ctx.GameFolder);

        pack.Title = "Paket";
        pack.Mods = {Mod("Eins", Lines({"AddLine {", Text(), "old", "one", "}"})),
                     Mod("Zwei", Lines({"AddLine {", Text(), "old", "two", "}"}))};
        pack.Mods[1].Selected = false;
        // Removes the archive's only entry, which makes it visible whether the end script ran.
        pack.EndScript = Lines({"RemoveIMG {", "models\\gta3.img", "a.dff", "}"});
    }

    // The script path of the game's text file.
    std::string Text() const { return WindowsTextOf(dir / "game", std::nullopt) + "\\data.txt"; }

    // Selected keeps its default, which the tests rely on as ticked: Eins gets installed without
    // anyone setting it.
    static ModEntry Mod(std::string name, std::string script) {
        ModEntry m;
        m.Name = std::move(name);
        m.InstallScript = std::move(script);
        return m;
    }

    // Must stay ahead of ctx, whose initialiser builds its paths from dir; members are initialised
    // in the order they are declared.
    test::TempDir dir;
    AppContext ctx{dir / "program/skav", Environment{{"HOME", (dir / "home").string()}}};
    test::RecordingHost host;
    ModPack pack;
    ImgArchive packArchive;  // no pack opened: the scripts unpack nothing
    test::Tree original;
};

TEST_F(InstallSessionTest, InstallJournalsTheTickedModsAndCompletes) {
    {
        // The inner block ends the session before the journal and the game files are examined.
        InstallSession session(ctx.ForRun(&packArchive), host, DescribeRun(pack), false);
        // If the scripts were given the plain file layer, the install would still work but nothing
        // would be recorded for the undo.
        EXPECT_NE(dynamic_cast<JournalledFiles*>(&session.Environment().Fs()), nullptr);
        const InstallOutcome outcome = session.Install(pack, {});
        EXPECT_TRUE(outcome.Failures.empty()) << outcome.Message;
    }
    EXPECT_EQ(test::ReadFile(dir / "game/data.txt"), "old\r\none\r\n");
    const std::vector<undo::RunInfo> runs = undo::ListRuns(ctx.GameFolder);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Pack, "Paket");
    EXPECT_EQ(runs[0].Mods, std::vector<std::string>{"Eins"});
    EXPECT_TRUE(runs[0].Complete);

    ASSERT_TRUE(undo::UndoLastRun(ctx.GameFolder, {}));
    EXPECT_EQ(test::TreeDiff(test::GameTree(ctx.GameFolder), original), "");
}

TEST_F(InstallSessionTest, InterruptedRunIsRefusedUnlessKept) {
    {
        // A run that never finishes.
        InstallSession first(ctx.ForRun(&packArchive), host, DescribeRun(pack), false);
        // Runs the script directly on the session's environment. Neither Install nor RunScript is
        // called, so the journal is never marked complete and looks like that of a run that broke
        // off.
        RunInstallScript(pack.Mods[0].InstallScript, first.Environment(), {});
    }
    const std::string afterFirst = test::ReadFile(dir / "game/data.txt");
    EXPECT_THROW(InstallSession(ctx.ForRun(&packArchive), host, {"Zweites", {}}, false),
                 undo::InterruptedRunError);
    // The refusal comes from the constructor and must leave no second journal behind.
    EXPECT_EQ(undo::ListRuns(ctx.GameFolder).size(), 1u);

    // The last argument accepts the interrupted run. Its changes stay in place: the next script
    // uses "one" as its anchor, a line that only the first run added.
    InstallSession kept(ctx.ForRun(&packArchive), host, {"Zweites", {}}, true);
    kept.RunScript(Lines({"AddLine {", Text(), "one", "three", "}"}), {});
    const std::vector<undo::RunInfo> runs = undo::ListRuns(ctx.GameFolder);
    ASSERT_EQ(runs.size(), 2u);
    // The accepted run is marked in its own journal. It comes first in the list, the new run
    // second.
    EXPECT_TRUE(runs[0].Kept);
    EXPECT_TRUE(runs[1].Complete);
    EXPECT_EQ(test::ReadFile(dir / "game/data.txt"), afterFirst + "three\r\n");
}

TEST_F(InstallSessionTest, StoppedInstallCompletesItsJournalAndUndoesExactly) {
    pack.Mods[1].Selected = true;
    pack.Mods.push_back(Mod("Drei", Lines({"AddLine {", Text(), "old", "three", "}"})));
    std::stop_source stop;
    // Requests the stop from inside the run, at the moment Zwei is announced. That makes the point
    // of cancelling exact without threads or timing. The base method is called first so that the
    // text is still recorded.
    struct StopAt : test::RecordingHost {
        std::stop_source* stop = nullptr;
        void StatusChanged(const std::string& text) override {
            RecordingHost::StatusChanged(text);
            if (text == "Installiere Mod: Zwei") {
                stop->request_stop();
            }
        }
    } stopping;
    stopping.stop = &stop;
    InstallOutcome outcome;
    {
        InstallSession session(ctx.ForRun(&packArchive), stopping, DescribeRun(pack), false);
        outcome = session.Install(pack, stop.get_token());
    }
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Message, "Installation abgebrochen.");
    EXPECT_EQ(stopping.completions, std::vector<std::string>{"Installation abgebrochen."});
    // Eins ran whole; Zwei, Drei and the end script did not start.
    EXPECT_EQ(test::ReadFile(dir / "game/data.txt"), "old\r\none\r\n");
    // The entry is still there because the end script, which would have removed it, was skipped.
    EXPECT_EQ(test::Directory(dir / "game/models/gta3.img").size(), 1u);
    const std::vector<undo::RunInfo> runs = undo::ListRuns(ctx.GameFolder);
    ASSERT_EQ(runs.size(), 1u);
    // Cancelling is an orderly end. The journal is completed, unlike that of the broken-off run in
    // the test before, and the one mod that was installed can be undone.
    EXPECT_TRUE(runs[0].Complete);
    ASSERT_TRUE(undo::UndoLastRun(ctx.GameFolder, {}));
    EXPECT_EQ(test::TreeDiff(test::GameTree(ctx.GameFolder), original), "");
}

}  // namespace
}  // namespace skav
