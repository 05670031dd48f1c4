/*
 * Compares what a plan predicts with what a run then does to the game folder. PlanTest runs
 * scripts and installs packs through its base class, and the tests look at the plan and at the
 * report Summarize makes of it: conflicts between mods, places that earlier runs changed, totals.
 * The plain tests check the report's text and JSON and the line diffs without a game folder.
 * Within a test the script environment is shared state: where its file layer or checkPlan is
 * swapped, it has to be put back before the code that follows.
 */
#include "core/plan/plan_run.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/modpack/mod_pack.h"
#include "core/plan/plan_report.h"
#include "core/platform/codepage.h"
#include "core/script/engine_fixture.h"
#include "core/script/journalled_files.h"
#include "core/undo/undo_journal.h"
#include "core/undo/undo_run.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::WriteFile;

class PlanTest : public test::EngineTest {};

// Makes a selected mod whose install script is `lines`, so that the mods of a test differ in name
// and script alone.
ModEntry Mod(std::string name, const std::vector<std::string>& lines) {
    ModEntry m;
    m.TypeID = 1;
    m.Name = std::move(name);
    m.InstallScript = test::Lines(lines);
    m.Selected = true;
    return m;
}

// Two mods replace the same archive entry, edit the same line and copy the
// same file; a third stops. The plan names each conflict with the mods in
// order and the last as final, and predicts the install exactly.
TEST_F(PlanTest, ConflictsBetweenModsAndAModThatStops) {
    WriteFile(Game("data/t.txt"), "a\r\nb\r\nc\r\n");
    test::MakeArchive(Game("models/gta3.img"), {{"x.dff", "old"}, {"y.dff", "keep"}});
    UsePack({{"x.dff", "new x"}, {"a.txt", "A"}});
    ModPack p;
    p.Title = "Paket";
    // The second mod matches "b1", the line the first one made of "b", so the two edits form a
    // chain on one line. The third deletes a file that does not exist and stops there; its AddLine
    // must have no effect.
    p.Mods = {
        Mod("Erster", {"ReplaceIMG {", G("models\\gta3.img"), "x.dff", "}", "ReplaceLine {",
                       G("data\\t.txt"), "b", "b1", "}", "Copy {", G("data"), "a.txt", "}"}),
        Mod("Zweiter", {"ReplaceIMG {", G("models\\gta3.img"), "x.dff", "}", "ReplaceLine {",
                        G("data\\t.txt"), "b1", "b2", "}", "Copy {", G("data"), "a.txt", "}"}),
        Mod("Dritter",
            {"Delete {", G("none.txt"), "}", "AddLine {", G("data\\t.txt"), "c", "never", "}"})};
    p.EndScript = test::Lines({"RebuildIMG {", G("models\\gta3.img"), "}"});
    Plan plan;
    const InstallOutcome real = Install(p, &plan);

    // Three mods and the end script make four steps, in that order, so index 2 is the mod that
    // stops and index 3 the rebuild. The end script still runs after the stop.
    ASSERT_EQ(plan.Steps.size(), 4u);
    EXPECT_TRUE(plan.Steps[2].Stopped);
    ASSERT_EQ(plan.Steps[2].Errors.size(), 1u);
    EXPECT_EQ(plan.Steps[2].Errors[0].Message, real.Failures.at(0).Error.Message);
    EXPECT_FALSE(plan.Steps[0].Stopped || plan.Steps[1].Stopped || plan.Steps[3].Stopped);

    const PlanReport r = Summarize(plan);
    // Flattened into tuples so that one comparison covers the whole list with its order, and a
    // failure prints it in full.
    std::vector<std::tuple<std::string, std::string, std::vector<std::string>, std::string>> got;
    for (const PlanConflict& c : r.Conflicts) {
        got.emplace_back(c.Kind, c.Place, c.Steps, c.Final);
    }
    const std::vector<std::string> both{"Erster", "Zweiter"};
    // The line conflict is placed at "b1", the text the first mod wrote and the second matched.
    // The original "b" was there before both, so matching it is no conflict.
    EXPECT_EQ(got, (decltype(got){{"entry", "models/gta3.img:x.dff", both, "Zweiter"},
                                  {"file", "data/a.txt", both, "Zweiter"},
                                  {"line", "data/t.txt:b1", both, "Zweiter"}}));
    EXPECT_TRUE(r.Stopped);

    // The summaries are kept for each step: data/a.txt is created by the first mod, and so the
    // second mod's copy of it counts as overwritten.
    const ChangeSummary& first = r.Steps[0].second;
    ASSERT_EQ(first.Archives.size(), 1u);
    ASSERT_EQ(first.Archives[0].Replaced.size(), 1u);
    EXPECT_EQ(first.Archives[0].Replaced[0].Name, "x.dff");
    EXPECT_EQ(first.Created, std::vector<std::string>{"data/a.txt"});
    EXPECT_EQ(r.Steps[1].second.Overwritten, std::vector<std::string>{"data/a.txt"});
    ASSERT_EQ(first.Texts.size(), 1u);
    EXPECT_EQ(first.Texts[0].Replaced, 1u);
    const ArchiveSummary& end = r.Steps[3].second.Archives.at(0);
    EXPECT_TRUE(end.Rebuilt);
    EXPECT_EQ(end.Entries, 2u);
    // The real install has run by now, so the size on disk is the true result that the planned
    // size has to meet. The two entries are the replaced x.dff and the untouched y.dff.
    EXPECT_EQ(end.SizeAfter, fs::file_size(Game("models/gta3.img")));
}

// A mod whose edit matches a line another mod added depends on it.
TEST_F(PlanTest, AnEditAnchoredOnALineAnotherModAdded) {
    WriteFile(Game("data/t.txt"), "a\r\nb\r\n");
    ModPack p;
    p.Mods = {Mod("Erster", {"AddLine {", G("data\\t.txt"), "a", "neu", "}"}),
              Mod("Zweiter", {"AddLine {", G("data\\t.txt"), "neu", "danach", "}"}),
              Mod("Dritter", {"AddLine {", G("data\\t.txt"), "b", "ende", "}"})};
    Plan plan;
    Install(p, &plan);
    const PlanReport r = Summarize(plan);
    // The third mod matches "b", which was in the file from the start, so it adds no second
    // conflict.
    ASSERT_EQ(r.Conflicts.size(), 1u);
    EXPECT_EQ(r.Conflicts[0].Kind, "line");
    EXPECT_EQ(r.Conflicts[0].Place, "data/t.txt:neu");
    EXPECT_EQ(r.Conflicts[0].Steps, (std::vector<std::string>{"Erster", "Zweiter"}));
    EXPECT_EQ(r.Conflicts[0].Final, "Zweiter");
}

// A change to a path that an earlier run, not undone, changed is named with
// that run; the plan itself writes no journal.
TEST_F(PlanTest, EarlierRunsThatChangedTheSamePlaces) {
    WriteFile(Game("data/t.txt"), "a\r\n");
    WriteFile(Game("data/u.txt"), "u\r\n");
    {
        // Makes the earlier run: a real one, through a journal, so that the game folder has a
        // finished run on record. The block puts back the plain files and the plan check before
        // the journalled layer goes out of scope.
        undo::UndoJournal journal(Game(), {"Altes Paket", {"M"}});
        JournalledFiles journalled(journal, env.GameFolderNative, env.TempFolderNative);
        env.UseFiles(journalled);
        checkPlan = false;  // a plan sees no journal of its own run
        Run({"AddLine {", G("data\\t.txt"), "a", "b", "}"});
        journal.Finish();
        env.UseFiles(files);
        checkPlan = true;
    }
    // Counted after the journalled run, so a difference at the end could come from the plan alone.
    const auto runsBefore = undo::ListRuns(Game()).size();
    PlanSession session(env);
    const Plan plan = session.RunScript(test::Lines({"AddLine {", G("data\\t.txt"), "b", "c", "}",
                                                     "AddLine {", G("data\\u.txt"), "u", "v", "}"}),
                                        "neu.txt", {});
    const PlanReport r = Summarize(plan);
    // The plan changes t.txt and u.txt, but the earlier run touched t.txt alone, so a single place
    // is reported.
    ASSERT_EQ(r.EarlierRuns.size(), 1u);
    EXPECT_EQ(r.EarlierRuns[0].Place, "data/t.txt");
    EXPECT_EQ(r.EarlierRuns[0].Run, "000001");
    EXPECT_EQ(r.EarlierRuns[0].Pack, "Altes Paket");
    EXPECT_FALSE(r.EarlierRuns[0].Time.empty());
    EXPECT_EQ(undo::ListRuns(Game()).size(), runsBefore);
}

// Folders, renames, moves and the temp folder's scratch files, with a
// program the run would ask about: the same final state, and the game folder
// untouched until the run (both checked by Run).
TEST_F(PlanTest, FolderCommandsRenamesAndMoves) {
    WriteFile(Game("data/old.txt"), "o");
    WriteFile(Game("readme/start.exe"), "MZ");
    UsePack({{"m.dat", "M"}});
    // The first line of Copy and Move is the target folder. m.dat is copied into neu and moved on
    // to data before neu is renamed, so neu2 ends up empty once leer has come and gone. Each
    // command depends on the names the ones before it left.
    const ScriptResult r = Run({"CreateFolder {",
                                G(),
                                "neu",
                                "}",
                                "Rename {",
                                G("data\\old.txt"),
                                "renamed.txt",
                                "}",
                                "Copy {",
                                G("neu"),
                                "m.dat",
                                "}",
                                "Move {",
                                G("data"),
                                G("neu\\m.dat"),
                                "}",
                                "Rename {",
                                G("neu"),
                                "neu2",
                                "}",
                                "CreateFolder {",
                                G("neu2"),
                                "leer",
                                "}",
                                "RemoveFolder {",
                                G("neu2\\leer"),
                                "}",
                                "ShellExecute {",
                                G("readme\\start.exe"),
                                "}"});
    EXPECT_TRUE(r.Clean()) << test::Why(r);
    // This plan starts from the folders that the run above left, where neu2 and data/m.dat exist.
    // It is not carried out; just its report is read.
    PlanSession again(env);
    const Plan plan = again.RunScript(
        test::Lines({"Rename {", G("neu2"), "neu3", "}", "ShellExecute {", G("readme\\start.exe"),
                     "}", "Move {", G("readme"), G("data\\m.dat"), "}"}),
        "s", {});
    const PlanReport rep = Summarize(plan);
    ASSERT_EQ(rep.Total.Renamed.size(), 1u);
    EXPECT_EQ(rep.Total.Renamed[0].To, "neu3");
    ASSERT_EQ(rep.Total.Moved.size(), 1u);
    EXPECT_EQ(rep.Total.Moved[0].From, "data/m.dat");
    EXPECT_EQ(rep.Total.Moved[0].To, "readme/m.dat");
    ASSERT_EQ(rep.Total.Opens.size(), 1u);
    EXPECT_TRUE(rep.Total.Opens[0].Program);
}

// The report's errors read "Zeile N (Befehl): ...", and its result says what
// the exit code says: clean, errors without a stop, or a stop.
TEST(PlanReportText, ErrorsWithTheirLinesAndAResultThatMatchesThem) {
    // One error of each grade, with its script line, command and message. The skipped one has no
    // command, since its line names none that is known.
    const ScriptError failedEdit{ScriptErrorGrade::EditFailed, 7, ScriptCommand::RemoveLine,
                                 "keine passende Zeile in x.cfg: zzz"};
    const ScriptError skipped{ScriptErrorGrade::Skipped, 2, ScriptCommand::None,
                              UnknownCommandMessage("AddLin {")};
    const ScriptError stop{ScriptErrorGrade::Stopped, 9, ScriptCommand::Delete,
                           "Datei nicht gefunden: y"};
    struct Row {
        const char* name;
        std::vector<ScriptError> errors;
        const char* result;
        const char* json;
    };
    const Row rows[] = {
        {"Clean", {}, "result: every script would run to its end\n", "clean"},
        {"FailedEdit",
         {failedEdit},
         "result: every script would run to its end, but 1 text edit would fail\n",
         "errors"},
        {"EditsAndSkipped",
         {skipped, failedEdit, failedEdit},
         "result: every script would run to its end, but 2 text edits would fail and 1 unknown "
         "command would be skipped\n",
         "errors"},
        {"Stop", {failedEdit, stop}, "result: a script would stop on an error\n", "stopped"},
    };
    for (const Row& row : rows) {
        PlanStep step;
        step.Name = "Mod";
        step.Number = 1;
        step.Errors = row.errors;
        // A stop ends the script, so if there is one it is the last error in the list.
        step.Stopped = !row.errors.empty() && row.errors.back().StopsScript();
        ChangeSummary changes;
        changes.Errors = row.errors;
        PlanReport r;
        r.Pack = "P";
        r.GameFolder = "/spiel/\xFF";  // no UTF-8: the JSON stays valid
        r.Steps.emplace_back(step, changes);
        // With a single step, the total is the same as that step's changes.
        r.Total = changes;
        r.Stopped = step.Stopped;
        const std::string text = ReportText(r, false);
        // rfind takes the last "result: " and the comparison runs to the end of the text, so the
        // result must also be the last line of the report.
        EXPECT_EQ(text.substr(text.rfind("result: ")), row.result) << row.name;
        // parse throws on bytes that are not UTF-8, so this also shows that the FF in the game
        // folder's name was escaped.
        const nlohmann::json json = nlohmann::json::parse(ReportJson(r, false));
        EXPECT_EQ(json["result"], row.json) << row.name;
        EXPECT_EQ(json["stopped"], step.Stopped) << row.name;
        EXPECT_EQ(json["steps"][0]["errors"].size(), row.errors.size()) << row.name;
    }
    PlanStep step;
    step.Errors = {skipped, stop};
    ChangeSummary changes;
    changes.Errors = step.Errors;
    PlanReport r;
    r.Steps.emplace_back(step, changes);
    r.Total = changes;
    const std::string text = ReportText(r, false);
    // The literals are split because a hex escape takes in every hex digit after it: the A of
    // "AddLin" and the b of "bersprungen" would otherwise become part of the byte before them.
    EXPECT_NE(text.find("\n  error: Zeile 2: unbekannter Befehl \xE2\x80\x9E"
                        "AddLin {\xE2\x80\x9C, die Zeile wird \xC3\xBC"
                        "bersprungen\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  error: Zeile 9 (Delete): Datei nicht gefunden: y (the script "
                        "stops)\n"),
              std::string::npos)
        << text;
    const nlohmann::json e = nlohmann::json::parse(ReportJson(r, false))["total"]["errors"];
    // An unknown command is null in the JSON, not an empty name. `message` holds the bare message,
    // while `text` adds the line number and the command where there is one, as the text report
    // does.
    EXPECT_EQ(e[0], (nlohmann::json{{"grade", "skipped"},
                                    {"line", 2},
                                    {"command", nullptr},
                                    {"message", skipped.Message},
                                    {"text", ErrorText(skipped)}}));
    EXPECT_EQ(e[1]["grade"], "stopped");
    EXPECT_EQ(e[1]["command"], "Delete");
    EXPECT_EQ(e[1]["text"], "Zeile 9 (Delete): Datei nicht gefunden: y");
}

TEST(PlanDiff, CountsAndUnifiedHunks) {
    struct Row {
        const char* before;
        const char* after;
        std::size_t added, removed, replaced;
    };
    // A line changed in place counts as one replaced, not as one added and one removed. In the
    // fifth row b becomes B and B2 is new, which gives one replaced and one added; the last c has
    // lost its line break, and that does not count as a change.
    const Row rows[] = {
        {"a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\n", 0, 0, 0},
        {"a\r\nb\r\nc\r\n", "a\r\nx\r\nb\r\nc\r\n", 1, 0, 0},
        {"a\r\nb\r\nc\r\n", "a\r\nc\r\n", 0, 1, 0},
        {"a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n", 0, 0, 1},
        {"a\r\nb\r\nc\r\n", "a\r\nB\r\nB2\r\nc", 1, 0, 1},
        {"", "x", 1, 0, 0},
    };
    for (const Row& row : rows) {
        const TextDiff d = DiffTexts(row.before, row.after, "f.txt");
        EXPECT_EQ(d.Added, row.added) << row.after;
        EXPECT_EQ(d.Removed, row.removed) << row.after;
        EXPECT_EQ(d.Replaced, row.replaced) << row.after;
    }
    std::string before;
    for (int i = 1; i <= 20; ++i) {
        before += std::to_string(i) + "\r\n";
    }
    std::string after = before;
    // The line is searched for with the breaks around it, six characters in all, and the new text
    // puts both breaks back. FC is a single byte here and comes out of the diff as UTF-8, C3 BC.
    after.replace(after.find("\r\n10\r\n"), 6, "\r\nzehn \xFC\r\n");
    after += "21\r\n";
    EXPECT_EQ(DiffTexts(before, after, "f.txt").Unified,
              "--- a/f.txt\n+++ b/f.txt\n"
              "@@ -7,7 +7,7 @@\n 7\n 8\n 9\n-10\n+zehn \xC3\xBC\n 11\n 12\n 13\n"
              "@@ -18,3 +18,4 @@\n 18\n 19\n 20\n+21\n");
}

// The diffs look at the lines between the common head and tail only: on
// texts made of few distinct lines (so that heads, tails and moves compete),
// the changed lines rebuild the text after, and the counts are those of the
// edit script of the whole texts.
TEST(PlanDiff, TrimmedDiffsAgreeWithTheWholeTexts) {
    // The seed is fixed, so a failing round comes back on the next run. The unsigned arithmetic
    // may wrap, and the result is taken from the upper bits because the low bits of such a
    // generator repeat quickly.
    unsigned seed = 7;
    const auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const auto text = [&] {
        std::string t;
        // Zero to six lines, each a, b or c. The last line goes without its break about half the
        // time, so texts with an open end are covered as well.
        const unsigned lines = next(7);
        for (unsigned i = 0; i < lines; ++i) {
            t += std::string(1, static_cast<char>('a' + next(3)));
            if (i + 1 < lines || next(2) == 0) {
                t += "\r\n";
            }
        }
        return t;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string before = text();
        // About a quarter of the rounds compare a text with itself, where there must be no hunks.
        const std::string after = next(4) == 0 ? before : text();
        const std::vector<std::string_view> a = SplitLines(before);
        const std::vector<std::string_view> b = SplitLines(after);
        const LineEdits e = DiffLines(before, after);
        EXPECT_EQ(e.LinesBefore, a.size()) << before;
        EXPECT_EQ(e.LinesAfter, b.size()) << after;
        std::vector<std::string> rebuilt(a.begin(), a.end());
        // The hunks are applied from the last to the first, because `At` counts lines in the text
        // before: a line added at 1 would otherwise shift a hunk at 4 to 5.
        for (auto h = e.Hunks.rbegin(); h != e.Hunks.rend(); ++h) {
            // ASSERT, since the loop and the erase below would reach past the end if the hunk did.
            ASSERT_LE(h->At + h->Removed.size(), rebuilt.size());
            for (std::size_t i = 0; i < h->Removed.size(); ++i) {
                EXPECT_EQ(rebuilt[h->At + i], h->Removed[i]);
            }
            const auto at = rebuilt.begin() + static_cast<std::ptrdiff_t>(h->At);
            rebuilt.insert(rebuilt.erase(at, at + static_cast<std::ptrdiff_t>(h->Removed.size())),
                           h->Added.begin(), h->Added.end());
        }
        EXPECT_EQ(rebuilt, std::vector<std::string>(b.begin(), b.end())) << before << "|" << after;
        std::size_t dels = 0, ins = 0, changed = 0;
        // The edit script of the whole, untrimmed texts is the reference. It knows no replacement:
        // a replaced line is one Del and one Ins there, so Replaced is added to both sides of the
        // count below.
        for (const LineOp op : EditScript(a, b)) {
            dels += op == LineOp::Del;
            ins += op == LineOp::Ins;
        }
        const TextDiff d = DiffTexts(before, after, "f");
        changed = d.Added + d.Replaced;
        EXPECT_EQ(d.Removed + d.Replaced, dels) << before << "|" << after;
        EXPECT_EQ(changed, ins) << before << "|" << after;
    }
}

// A game folder named through a link is planned as the run makes it: the
// plan keys the folder resolved, as the run's journal does, so it lists the
// changes and meets the journal's guard (a text edit of the journal folder
// fails in both); a native name that is not UTF-8 is escaped in the JSON.
TEST_F(PlanTest, GameFolderThroughALinkAndNamesThatAreNotUtf8) {
    WriteFile(Game("data/t.txt"), "a\r\n");
    WriteFile(Game(".skav-undo/notiz.txt"), "j\r\n");
    WriteFile(Game("data/f\xFF.txt"), "x");
    UsePack({{"n.txt", "N"}});
    // The environment names the game folder through the link, while the journal below is opened on
    // the real folder. Both have to arrive at the same paths.
    fs::create_directory_symlink(Game(), dir / "link");
    SetScriptFolders(env, dir / "link", dir / "inst_temp");
    // The edit inside the journal folder fails without stopping the script, so the Delete after it
    // still runs. Its pattern is there to find the file with the FF byte, whose name the script
    // does not spell out.
    const std::vector<std::string> lines = {"AddLine {",
                                            G("data\\t.txt"),
                                            "a",
                                            "b",
                                            "}",
                                            "Copy {",
                                            G("data"),
                                            "n.txt",
                                            "}",
                                            "AddLine {",
                                            G(".skav-undo\\notiz.txt"),
                                            "j",
                                            "k",
                                            "}",
                                            "Delete {",
                                            G("data\\f*.txt"),
                                            "}"};
    undo::UndoJournal journal(Game(), {"Verkn\xFCpft", {}});
    JournalledFiles journalled(journal, env.GameFolderNative, env.TempFolderNative);
    env.UseFiles(journalled);
    PlanSession session(env);
    // The plan has to come before the run, which changes the folder that the plan reads.
    const Plan plan = session.RunScript(test::Lines(lines), "s", {});
    const ScriptResult real = Run(lines);
    journal.Finish();
    env.UseFiles(files);
    EXPECT_EQ(plan.GameFolder, fs::canonical(dir / "game"));
    std::vector<std::string> planned;
    for (const ScriptError& e : plan.Steps[0].Errors) {
        planned.push_back(e.Message);
    }
    std::vector<std::string> made;
    for (const ScriptError& e : real.Errors) {
        made.push_back(e.Message);
    }
    ASSERT_EQ(made.size(), 1u) << test::Why(real);
    EXPECT_NE(made[0].find("undo journal"), std::string::npos) << made[0];
    // The plan must give the same message as the run, not merely fail in the same place.
    EXPECT_EQ(planned, made);
    const PlanReport r = Summarize(plan);
    ASSERT_EQ(r.Total.Texts.size(), 1u);
    EXPECT_EQ(r.Total.Texts[0].File, "data/t.txt");
    EXPECT_EQ(r.Total.Created, std::vector<std::string>{"data/n.txt"});
    EXPECT_EQ(r.Total.Deleted, std::vector<std::string>{"data/f\xFF.txt"});
    const std::string json = ReportJson(r, true);
    EXPECT_TRUE(IsValidUtf8(json));
    // The report keeps the native byte, and the JSON spells it as text. After the C++ escapes are
    // taken off, the search is for f\\xFF.txt, which a JSON reader turns into a backslash and the
    // letters xFF.
    EXPECT_NE(json.find("\"deleted\":[\"data/f\\\\xFF.txt\"]"), std::string::npos) << json;
}

// The demo pack: its plan predicts the install exactly.
TEST_F(PlanTest, DemoPackIsPredictedExactly) {
    const fs::path demo = SKAV_DEMO_DIR;
    if (!fs::exists(demo / "demo.vexa")) {
        GTEST_SKIP() << "no demo pack built in " << demo;
    }
    // The demo's game folder is copied over the fixture's, so that the install changes the copy
    // and the demo can be used again.
    fs::remove_all(Game());
    fs::copy(demo / "game", Game(), fs::copy_options::recursive);
    SetScriptFolders(env, Game(), Temp());
    ModPack p;
    ASSERT_EQ(OpenSKAVFile(demo / "demo.vexa", pack, p, Temp(), kDefaultPackPassword),
              PackOpenResult::kOpened);
    env.PackArchive = &pack;
    Plan plan;
    Install(p, &plan);
    // An empty plan would agree with an install that did nothing, so this makes sure that there
    // was something to compare.
    EXPECT_FALSE(plan.Changes.empty());
}

// Counts the entries of `temp` whose names start with ".plan-"; each true comparison adds 1.
int PlanScratchCount(const fs::path& temp) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(temp)) {
        n += e.path().filename().string().starts_with(".plan-");
    }
    return n;
}

// A stopped plan leaves the game folder as it was and its scratch goes with
// the session.
TEST_F(PlanTest, StoppedPlanEndsEarlyAndLeavesNoScratch) {
    WriteFile(Game("data/t.txt"), "a\r\n");
    ModPack p;
    p.Mods = {Mod("Eins", {"AddLine {", G("data\\t.txt"), "a", "b", "}"}),
              Mod("Zwei", {"AddLine {", G("data\\t.txt"), "a", "c", "}"})};
    std::stop_source stop;
    const GameState start = RealState(Game());
    Plan plan;
    {
        // The session lives in a block of its own because its scratch folder is to go when it is
        // destroyed: one is counted inside the block, none after it.
        PlanSession session(env);
        session.ShowProgressOn(host);
        // The stop is asked for from within the plan, when it first lets events be processed, as a
        // user's click would do it. The first mod is still planned to its end and the second is
        // not begun, which leaves one step of two.
        session.SetProcessEvents([&] { stop.request_stop(); });
        plan = session.Install(p, stop.get_token());
        EXPECT_EQ(PlanScratchCount(Temp()), 1);
    }
    EXPECT_TRUE(plan.Cancelled);
    EXPECT_EQ(plan.Steps.size(), 1u);
    EXPECT_EQ(RealState(Game()), start);
    EXPECT_EQ(PlanScratchCount(Temp()), 0);
}

}  // namespace
}  // namespace skav
