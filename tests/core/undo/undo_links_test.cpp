// Links inside the game folder: a change named through one is made, journalled,
// undone and planned at the path it really changes; links that lead out of
// the game folder are refused, by the run and the plan alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "core/plan/plan_report.h"
#include "core/plan/plan_run.h"
#include "core/undo/run_changes.h"
#include "support/run_command.h"
#include "undo_fixture.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// The paths a run changed, as "kind path" lines: the journal's and the plan's
// in the same words, so that the two can be compared.
using Changed = std::set<std::string>;

Changed JournalChanges(const fs::path& game) {
    Changed out;
    for (const undo::RunChange& c : undo::RunChanges(undo::ListRuns(game).back())) {
        switch (c.Kind) {
            case undo::ChangeKind::kRenamed:
                out.insert("rename " + c.Path + " -> " + c.Target);
                break;
            case undo::ChangeKind::kArchiveEdited:
                out.insert("archive " + c.Path);
                break;
            case undo::ChangeKind::kFolderMade:
            case undo::ChangeKind::kFolderRemoved:
                out.insert("folder " + c.Path);
                break;
            default:
                out.insert("file " + c.Path);
                break;
        }
    }
    return out;
}

Changed PlanChanges(const PlanReport& r) {
    Changed out;
    const ChangeSummary& t = r.Total;
    for (const auto* list : {&t.Created, &t.Overwritten, &t.Deleted}) {
        for (const std::string& p : *list) {
            out.insert("file " + p);
        }
    }
    for (const MoveSummary& m : t.Moved) {
        out.insert("file " + m.From);
        out.insert("file " + m.To);
    }
    for (const MoveSummary& m : t.Renamed) {
        out.insert("rename " + m.From + " -> " + m.To);
    }
    for (const auto* list : {&t.FoldersCreated, &t.FoldersRemoved}) {
        for (const std::string& p : *list) {
            out.insert("folder " + p);
        }
    }
    for (const TextSummary& s : t.Texts) {
        out.insert("file " + s.File);
    }
    for (const ArchiveSummary& a : t.Archives) {
        out.insert("archive " + a.File);
    }
    return out;
}

std::vector<std::string> Messages(const std::vector<ScriptError>& errors) {
    std::vector<std::string> out;
    for (const ScriptError& e : errors) {
        out.push_back(e.Message);
    }
    return out;
}

class UndoLinksTest : public test::UndoTest {
protected:
    UndoLinksTest() {
        fs::create_directories(dir / "outside");
        WriteFile(dir / "outside/x.dat", "draussen\r\n");
        test::MakeArchive(dir / "outside/models/o.img", {{"o.dff", "O"}});
    }

    // The journalled run of `lines` (its final state checked against its
    // plan by Run), with its plan's changes and errors checked against the
    // journal's and the run's, `afterRun` told in between; then its undo,
    // which must give back the game folder as it was, links as links and
    // archives byte for byte. The journal's changes are handed out.
    Changed RunPlanAndUndo(const std::vector<std::string>& lines, bool clean = true,
                           const std::function<void()>& afterRun = {}) {
        const GameState before = RealState(Game());
        const std::string archive = ReadFile(Game("models/gta3.img"));
        const std::size_t runs = undo::ListRuns(Game()).size();
        const Plan plan = PlanSession(env).RunScript(test::Lines(lines), "links", {});
        host.errors.clear();
        const ScriptResult r = Journaled(lines);
        EXPECT_EQ(r.Clean(), clean) << test::Why(r);
        EXPECT_EQ(Messages(plan.Steps.at(0).Errors), Messages(host.errors));
        if (afterRun) {
            afterRun();
        }
        const Changed journal =
            undo::ListRuns(Game()).size() > runs ? JournalChanges(Game()) : Changed{};
        EXPECT_EQ(PlanChanges(Summarize(plan)), journal);
        Undo();
        EXPECT_EQ(RealState(Game()), before) << "undo did not give the folder back";
        EXPECT_EQ(ReadFile(Game("models/gta3.img")), archive);
        return journal;
    }

    StateItem::Kind KindOf(const std::string& rel) const { return RealState(Game()).at(rel).What; }
};

// An archive named through a relative link beside it: the entry goes into
// the target, the journal names the target, and undo (which never follows a
// link) gives it back; a rebuild replaces the target and keeps the link.
TEST_F(UndoLinksTest, ArchiveThroughALinkIsEditedAndRebuiltAtItsTarget) {
    fs::create_symlink("gta3.img", Game("models/l.img"));
    const std::vector<std::string> add = {"AddIMG {", G("models\\l.img"), "new1.dff", "}"};
    std::vector<std::string> rebuild = add;
    for (const char* line : {"RebuildIMG {", "models\\l.img", "}"}) {
        rebuild.emplace_back(line);
    }
    const auto linkKept = [this] {
        EXPECT_EQ(KindOf("models/l.img"), StateItem::Kind::Link);
        const auto entries = test::Directory(Game("models/gta3.img"));
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [](const auto& e) { return e.first == "new1.dff"; }));
    };
    EXPECT_EQ(RunPlanAndUndo(add, true, linkKept), Changed{"archive models/gta3.img"});
    EXPECT_EQ(RunPlanAndUndo(rebuild, true, linkKept), Changed{"archive models/gta3.img"});
}

// Older runs journalled an archive named through a link as the link (and
// undo then failed for good on it): such a journal is undone at the link's
// target, and refused when the link leads out of the game folder by now.
TEST_F(UndoLinksTest, OlderJournalsOfAnArchiveThroughALinkAreUndoneAtItsTarget) {
    fs::create_symlink("gta3.img", Game("models/l.img"));
    const GameState before = RealState(Game());
    const std::string archive = ReadFile(Game("models/gta3.img"));
    const auto runAsOlderRunsJournalled = [&] {
        ASSERT_TRUE(Journaled({"AddIMG {", G("models\\gta3.img"), "new1.dff", "}"}).Clean());
        const fs::path journal = undo::ListRuns(Game()).back().Folder / "journal.txt";
        std::string text;
        std::istringstream lines(ReadFile(journal));
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind("state\t", 0) == 0) {
                l = "state\tmodels/l.img\tother\t0\t0";
            } else if (const auto at = l.find("\tmodels/gta3.img\t"); at != std::string::npos) {
                l.replace(at, 17, "\tmodels/l.img\t");
            }
            text += l + "\n";
        }
        WriteFile(journal, text);
    };

    runAsOlderRunsJournalled();
    ASSERT_TRUE(Undo().has_value());
    EXPECT_EQ(ReadFile(Game("models/gta3.img")), archive);
    EXPECT_EQ(RealState(Game()), before);

    runAsOlderRunsJournalled();
    const std::string outside = ReadFile(dir / "outside/models/o.img");
    fs::remove(Game("models/l.img"));
    fs::create_symlink(dir / "outside/models/o.img", Game("models/l.img"));
    EXPECT_THROW(Undo(true), Error);
    EXPECT_EQ(ReadFile(dir / "outside/models/o.img"), outside);
}

// Each kind of change through a link that stays inside the game folder: the
// journal names what the run changed, the plan names the same, undo gives
// everything back.
TEST_F(UndoLinksTest, ChangesThroughLinksInsideAreJournalledWhereTheyLand) {
    fs::create_directories(Game("other"));
    WriteFile(Game("other/x.dat"), "a\r\nb\r\n");
    fs::create_symlink("../other/x.dat", Game("data/x.dat"));
    WriteFile(Game("real/mods/f.txt"), "f\r\n");
    fs::create_directory_symlink("real/mods", Game("mods"));
    WriteFile(Game("other/notiz.txt"), "alt\r\n");
    fs::create_symlink("../other/notiz.txt", Game("data/notiz.txt"));
    struct Row {
        const char* what;
        std::vector<std::string> lines;
        Changed journal;
    };
    const Row rows[] = {
        {"a text file through a file link",
         {"AddLine {", G("data\\x.dat"), "a", "neu", "}"},
         {"file other/x.dat"}},
        {"a copy over a file link",
         {"Copy {", G("data"), "notiz.txt", "}"},
         {"file other/notiz.txt"}},
        {"a copy of a file link",
         {"Copy {", G("models"), G("data\\x.dat"), "}"},
         {"file models/x.dat"}},
        {"a file into a folder link",
         {"Copy {", G("mods"), "notiz.txt", "}"},
         {"file real/mods/notiz.txt"}},
        {"a folder link renamed, then a file through the new name",
         {"Rename {", G("mods"), "mods2", "}", "AddLine {", G("mods2\\f.txt"), "f", "g", "}"},
         {"rename mods -> mods2", "file real/mods/f.txt"}},
        {"files deleted through a folder link",
         {"Delete {", G("mods\\*.txt"), "}"},
         {"file real/mods/f.txt"}},
        {"a file link deleted", {"Delete {", G("data\\x.dat"), "}"}, {"file data/x.dat"}},
        {"a file link renamed",
         {"Rename {", G("data\\x.dat"), "y.dat", "}"},
         {"rename data/x.dat -> data/y.dat"}},
        {"a file link moved",
         {"Move {", G("readme"), G("data\\x.dat"), "}"},
         {"file data/x.dat", "file readme/x.dat"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(RunPlanAndUndo(row.lines), row.journal);
    }
    // During the run the renamed link stays a link and the folder it leads to
    // stays where it is. The journal keeps where the link leads: one that
    // leads elsewhere since is a change undo refuses to rename back unforced.
    const ScriptResult r = Journaled({"Rename {", G("mods"), "mods2", "}"});
    ASSERT_TRUE(r.Clean()) << test::Why(r);
    EXPECT_EQ(KindOf("mods2"), StateItem::Kind::Link);
    EXPECT_EQ(ReadFile(Game("real/mods/f.txt")), "f\r\n");
    fs::remove(Game("mods2"));
    fs::create_directory_symlink("data", Game("mods2"));
    EXPECT_THROW(Undo(), undo::UndoRefused);
    fs::remove(Game("mods2"));
    fs::create_directory_symlink("real/mods", Game("mods2"));
    ASSERT_TRUE(Undo().has_value());
    EXPECT_EQ(KindOf("mods"), StateItem::Kind::Link);
}

// A link outside the game folder that leads to a file inside: the change is
// made at the file, never over the link outside.
TEST_F(UndoLinksTest, ALinkOutsideToAFileInsideChangesTheFileNotTheLink) {
    fs::create_symlink(Game("data/default.ide"), dir / "outside/in.ide");
    std::string text = "Z:" + (dir / "outside/in.ide").string();
    std::replace(text.begin(), text.end(), '/', '\\');
    EXPECT_EQ(RunPlanAndUndo({"AddLine {", text, "cars", "neu", "}"}),
              Changed{"file data/default.ide"});
    EXPECT_TRUE(fs::is_symlink(dir / "outside/in.ide"));
}

// A later read through a link sees what the run (or the plan) changed at its
// target: the plan takes the same jumps as the run.
TEST_F(UndoLinksTest, ReadsThroughALinkSeeTheChangedTarget) {
    fs::create_symlink("gta3.img", Game("models/l.img"));
    fs::create_directories(Game("other"));
    WriteFile(Game("other/x.dat"), "a\r\n");
    fs::create_symlink("../other/x.dat", Game("data/x.dat"));
    const std::vector<std::string> lines = {"AddIMG {",
                                            G("models\\gta3.img"),
                                            "new1.dff",
                                            "}",
                                            "AddLine {",
                                            G("other\\x.dat"),
                                            "a",
                                            "neu",
                                            "}",
                                            "IfExistGoto {",
                                            "img",
                                            G("models\\l.img"),
                                            "new1.dff",
                                            "ja",
                                            "nein",
                                            "}",
                                            ":nein",
                                            "CreateFolder {",
                                            G(),
                                            "ohne_eintrag",
                                            "}",
                                            ":ja",
                                            "IfExistGoto {",
                                            "line",
                                            G("data\\x.dat"),
                                            "neu",
                                            "da",
                                            "fehlt",
                                            "}",
                                            ":fehlt",
                                            "CreateFolder {",
                                            G(),
                                            "ohne_zeile",
                                            "}",
                                            ":da",
                                            "CreateFolder {",
                                            G(),
                                            "fertig",
                                            "}"};
    EXPECT_EQ(RunPlanAndUndo(lines),
              (Changed{"archive models/gta3.img", "file other/x.dat", "folder fertig"}));
}

// Links that lead out of the game folder, at the end of the path or on the
// way, are refused for every change, by the plan as by the run, and nothing
// outside changes.
TEST_F(UndoLinksTest, LinksLeadingOutAreRefused) {
    const fs::path out = dir / "outside";
    fs::create_symlink(out / "x.dat", Game("data/out.dat"));
    fs::create_directory_symlink(out / "models", Game("models2"));
    fs::create_symlink(out / "notiz.txt", Game("data/notiz.txt"));  // dangling
    const std::string outsideText = ReadFile(out / "x.dat");
    const std::string outsideArchive = ReadFile(out / "models/o.img");
    const std::vector<std::vector<std::string>> scripts = {
        {"AddLine {", G("data\\out.dat"), "draussen", "neu", "}"},
        {"Copy {", G("data"), "notiz.txt", "}"},
        {"AddIMG {", G("models2\\o.img"), "new1.dff", "}"},
        {"RebuildIMG {", G("models2\\o.img"), "}"},
        {"Delete {", G("data\\out.dat"), "}"},
        {"Rename {", G("data\\out.dat"), "weg.dat", "}"},
        {"Copy {", G("models2"), "notiz.txt", "}"},
    };
    for (const auto& lines : scripts) {
        SCOPED_TRACE(lines.at(1));
        RunPlanAndUndo(lines, false);
        ASSERT_FALSE(host.errors.empty());
        EXPECT_NE(host.errors.back().Message.find("Zugriff verweigert"), std::string::npos)
            << host.errors.back().Message;
    }
    EXPECT_EQ(ReadFile(out / "x.dat"), outsideText);
    EXPECT_FALSE(fs::exists(out / "notiz.txt"));
    EXPECT_FALSE(fs::exists(out / "models/notiz.txt"));
    EXPECT_EQ(ReadFile(out / "models/o.img"), outsideArchive);
    EXPECT_EQ(KindOf("data/out.dat"), StateItem::Kind::Link);
}

// The same through skav-cli, as a player runs it: the plan names the
// targets, the run keeps the links, undo gives everything back.
TEST(UndoLinksCli, RunScriptThroughLinksPlansRunsAndUndoesAtTheTargets) {
    test::TempDir dir;
    const fs::path game = dir / "game";
    WriteFile(game / "gta_sa.exe", "MZ");
    test::MakeArchive(game / "models/gta3.img", {{"a.dff", "A"}});
    WriteFile(game / "other/t.txt", "a\r\nb\r\n");
    fs::create_directories(game / "data");
    fs::create_symlink("gta3.img", game / "models/l.img");
    fs::create_symlink("../other/t.txt", game / "data/t.txt");
    test::MakePack(dir / "p.vexa", {{"n.dff", std::string(3000, 'n')}});
    WriteFile(dir / "s.txt",
              test::Lines({"AddIMG {", "models\\l.img", "n.dff", "}", "RebuildIMG {",
                           "models\\l.img", "}", "AddLine {", "data\\t.txt", "a", "neu", "}", ""}));
    const std::string archive = ReadFile(game / "models/gta3.img");
    const auto cli = [&](std::vector<std::string> args) {
        for (const char* a : {"--game", "", "--app-folder", ""}) {
            args.emplace_back(a);
        }
        args[args.size() - 3] = game.string();
        args[args.size() - 1] = (dir / "app").string();
        return test::RunCommand(SKAV_CLI_PATH, args);
    };
    const auto links = [&] {
        EXPECT_TRUE(fs::is_symlink(game / "models/l.img"));
        EXPECT_TRUE(fs::is_symlink(game / "data/t.txt"));
    };

    const test::CommandResult plan = cli({"run-script", (dir / "s.txt").string(), "--pack",
                                          (dir / "p.vexa").string(), "--dry-run", "--json"});
    ASSERT_EQ(plan.code, 0) << plan.err;
    const std::string total = nlohmann::json::parse(plan.out).at("total").dump();
    EXPECT_NE(total.find("models/gta3.img"), std::string::npos) << total;
    EXPECT_NE(total.find("other/t.txt"), std::string::npos) << total;
    EXPECT_EQ(total.find("l.img"), std::string::npos) << total;

    const test::CommandResult run =
        cli({"run-script", (dir / "s.txt").string(), "--pack", (dir / "p.vexa").string(), "-q"});
    ASSERT_EQ(run.code, 0) << run.err;
    links();
    EXPECT_EQ(test::Directory(game / "models/gta3.img").size(), 2u);
    EXPECT_EQ(ReadFile(game / "other/t.txt"), "a\r\nneu\r\nb\r\n");

    const test::CommandResult undone = cli({"undo", "-q"});
    EXPECT_EQ(undone.code, 0) << undone.err;
    links();
    EXPECT_EQ(ReadFile(game / "models/gta3.img"), archive);
    EXPECT_EQ(ReadFile(game / "other/t.txt"), "a\r\nb\r\n");
}

}  // namespace
}  // namespace skav
