// The preview of a plan: its rows (grouped findings, native paths, the
// changes per mod) and its window (elided paths with tooltips, the size on the
// screen, the keys and the buttons).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "core/plan/plan_report.h"
#include "core/plan/plan_run.h"
#include "core/script/script_env.h"
#include "core/script/script_files.h"
#include "ui/controls/flat_button.h"
#include "ui/forms/preview_content.h"
#include "ui/forms/preview_window.h"

namespace skav::test {
namespace {

using ui::PreviewRow;
using Tone = PreviewRow::Tone;

// Absolute path with a space in it. The expected row texts and tooltips below spell it out, so
// they change together with it.
constexpr const char* kGame = "/spiele/GTA San Andreas";

// Sets up the script folders for the test game and returns the mapper by value, because the
// environment it belongs to ends with this call.
PathMapper GamePaths() {
    RealScriptFiles files;
    ScriptEnvironment env(files);
    SetScriptFolders(env, kGame, "/tmp/skav-preview-test");
    return env.Paths;
}

// Place is the file alone when there is no item, otherwise both joined by a colon:
// "data/handling.cfg" and "BANSHEE 1200" give "data/handling.cfg:BANSHEE 1200".
PlanConflict Conflict(const std::string& kind, const std::string& file, const std::string& item,
                      std::vector<std::string> steps, const std::string& final) {
    PlanConflict c;
    c.Kind = kind;
    c.File = file;
    c.Item = item;
    c.Place = item.empty() ? file : file + ":" + item;
    c.Steps = std::move(steps);
    c.Final = final;
    return c;
}

// Joins the three parts of each row, so a test compares the whole line and does not depend on
// where the path part begins. Order is kept: entry i belongs to row i.
std::vector<QString> Texts(const std::vector<PreviewRow>& rows) {
    std::vector<QString> out;
    for (const PreviewRow& r : rows) {
        out.push_back(r.text + r.path + r.tail);
    }
    return out;
}

// Gives 36 rows, which the indices in the first test rely on: 1 stopped mod, 1 archive heading
// with 28 entries, 1 file conflict, 1 line heading with 1 line, and 1 earlier run with 2 places.
PlanReport Findings() {
    PlanReport r;
    r.Pack = "Stadtpack";
    r.GameFolder = kGame;
    PlanStep stopped;
    stopped.Name = "Kaputt";
    stopped.Number = 3;
    stopped.Stopped = true;
    // The message carries a Wine path with drive letter and backslashes; the row is expected to
    // show it as /spiele/...
    stopped.Errors = {{ScriptErrorGrade::Stopped, 4, ScriptCommand::Delete,
                       "Datei nicht gefunden: Z:\\spiele\\GTA San Andreas\\data\\fehlt.dat"}};
    r.Steps.emplace_back(stopped, ChangeSummary{});
    r.Stopped = true;
    // Only the item differs between these conflicts. Kind, file, steps and winner have to be equal
    // for the 28 to fall into one group.
    for (int i = 0; i < 28; ++i) {
        r.Conflicts.push_back(Conflict("entry", "models/gta3.img",
                                       "haus" + std::to_string(i) + ".dff",
                                       {"Häuser Süd", "Häuser Nord"}, "Häuser Nord"));
    }
    r.Conflicts.push_back(Conflict("file", "data/gta.dat", "", {"A", "B", "C"}, "C"));
    r.Conflicts.push_back(Conflict("line", "data/handling.cfg", "BANSHEE 1200", {"A", "B"}, "A"));
    // Both places carry the same run id, pack and time, so they are expected under one heading
    // that counts 2 places.
    r.EarlierRuns.push_back({"data/gta.dat", "000001", "Altes Pack", "2026-12-19 03:00:36", {1}});
    r.EarlierRuns.push_back({"data/x.dat", "000001", "Altes Pack", "2026-12-19 03:00:36", {1}});
    return r;
}

TEST(PreviewContent, FindingsAreGroupedAndNamedInGerman) {
    const std::vector<PreviewRow> rows = ui::FindingRows(Findings(), GamePaths());
    const std::vector<QString> t = Texts(rows);
    // The stopping mod first, its Wine path shown natively.
    ASSERT_GE(t.size(), 36u);
    EXPECT_EQ(t[0], QString::fromUtf8("Kaputt bricht ab: Zeile 4 (Delete): Datei nicht gefunden: "
                                      "/spiele/GTA San Andreas/data/fehlt.dat"));
    EXPECT_EQ(rows[0].tone, Tone::kWarning);
    // 28 entries of one archive between the same two mods: one row, then the
    // entries below it.
    EXPECT_EQ(t[1], QString::fromUtf8("28 Einträge in models/gta3.img: Häuser Süd und Häuser Nord "
                                      "– es gilt Häuser Nord"));
    EXPECT_EQ(rows[1].tooltip, "/spiele/GTA San Andreas/models/gta3.img");
    EXPECT_EQ(t[2], "haus0.dff");
    EXPECT_EQ(rows[2].indent, 1);
    // The entries start at row 2, so the last one, number 27, is row 2 + 27 = 29.
    EXPECT_EQ(t[29], "haus27.dff");
    // This conflict has no item, so it is a single row with nothing listed below it, and the next
    // conflict follows directly.
    EXPECT_EQ(t[30], QString::fromUtf8("Datei data/gta.dat: A, B und C – es gilt C"));
    EXPECT_EQ(t[31], QString::fromUtf8("1 Zeile in data/handling.cfg: A und B – es gilt A"));
    EXPECT_EQ(t[32], QString::fromUtf8("„BANSHEE 1200“"));
    // An earlier run by its date and pack, never by its id.
    EXPECT_EQ(t[33],
              QString::fromUtf8("Die Installation vom 19.12.2026 03:00 („Altes Pack“) änderte "
                                "auch 2 Stellen:"));
    EXPECT_EQ(t[34], "data/gta.dat");
    EXPECT_EQ(t[35], "data/x.dat");
    for (const QString& line : t) {
        EXPECT_FALSE(line.contains("000001")) << line.toStdString();
    }
}

TEST(PreviewContent, PlacesOutsideTheGameFolderAreWholeNativePaths) {
    PlanReport r;
    r.GameFolder = kGame;
    QString whole;
    // The short form is returned and the full path is written through the pointer. Resolving ".."
    // from the game folder leads to /spiele/ausserhalb, outside the game, so both results are the
    // same absolute path.
    EXPECT_EQ(ui::ShownPath(r, "../ausserhalb/vexcar.dff", &whole),
              "/spiele/ausserhalb/vexcar.dff");
    EXPECT_EQ(whole, "/spiele/ausserhalb/vexcar.dff");
    // Inside the game folder the short form stays relative and loses its "." segment, while the
    // full path gets the folder in front.
    EXPECT_EQ(ui::ShownPath(r, "data/./gta.dat", &whole), "data/gta.dat");
    EXPECT_EQ(whole, "/spiele/GTA San Andreas/data/gta.dat");
}

TEST(PreviewContent, EachModShowsFilesDiffEntriesAndPrograms) {
    // A real summary: the text edit's cp1252 bytes reach the rows as the
    // right characters.
    Plan plan;
    plan.Pack = "Pack";
    plan.GameFolder = kGame;
    // The name is cut into two literals because a hex escape takes in every hex digit that
    // follows: in one literal the "e" of "en" would become part of \xDF.
    plan.Steps.push_back(
        {"Stra\xDF"
         "en",
         1,
         false,
         {},
         {{"/spiele/setup.exe", true}}});
    PlanChange text;
    text.What = PlanChange::Kind::TextEdited;
    text.Path = std::string(kGame) + "/data/carcols.dat";
    // Both texts have two lines and differ only in the second. That makes 1 replaced line with
    // none added or removed, and the diff rows "-zwei" and "+Grün".
    const std::string before = "eins\r\nzwei\r\n";
    const std::string after =
        "eins\r\nGr\xFC"
        "n\r\n";
    // The line diff here and the text diffs below are made from the same pair, so the counts in
    // the heading and the shown lines describe one edit.
    text.Lines = DiffLines(before, after);
    // What the step, and the whole plan, did to the file.
    plan.Texts = {{0, text.Path, DiffTexts(before, after, "data/carcols.dat")},
                  {-1, text.Path, DiffTexts(before, after, "data/carcols.dat")}};
    PlanChange entry;
    entry.What = PlanChange::Kind::EntryAdded;
    entry.Path = std::string(kGame) + "/models/gta3.img";
    entry.Entry = "auto.dff";
    // Expected as "12.345 Bytes", with the German thousands separator.
    entry.Size = 12345;
    PlanChange file;
    file.What = PlanChange::Kind::FileCreated;
    file.Path = std::string(kGame) + "/readme/neu.txt";
    plan.Changes = {text, entry, file};
    const std::vector<QString> t = Texts(ui::ChangeRows(Summarize(plan), GamePaths()));
    // Looks for a line at any position. Only the mod heading is held to a place, the first row, so
    // the order of the changes below it may vary.
    const auto has = [&](const QString& line) {
        return std::find(t.begin(), t.end(), line) != t.end();
    };
    EXPECT_EQ(t.front(), QString::fromUtf8("Mod 1: Straßen"));
    EXPECT_TRUE(has(QString::fromUtf8("Neue Datei: readme/neu.txt")));
    EXPECT_TRUE(
        has(QString::fromUtf8("Textdatei data/carcols.dat: 0 hinzugefügt, 0 entfernt, "
                              "1 ersetzt")));
    EXPECT_TRUE(has(QString::fromUtf8("-zwei")));
    EXPECT_TRUE(has(QString::fromUtf8("+Grün")));
    EXPECT_TRUE(has(QString::fromUtf8("Archiv models/gta3.img: 1 neu, 0 ersetzt, 0 entfernt")));
    EXPECT_TRUE(has(QString::fromUtf8("neu: auto.dff (12.345 Bytes)")));
    EXPECT_TRUE(
        has(QString::fromUtf8("Möchte ein Programm starten (es wird gefragt): "
                              "/spiele/setup.exe")));
}

// ---- the window --------------------------------------------------------------

PlanReport LongReport(std::size_t entries) {
    // Adds a step with `entries` new archive files to the findings, so the caller decides how long
    // the list gets, plus one created file whose path is over 300 characters and has to be elided.
    PlanReport r = Findings();
    ChangeSummary s;
    ArchiveSummary a;
    a.File = "models/gta3.img";
    for (std::size_t i = 0; i < entries; ++i) {
        a.Added.push_back({"eintrag" + std::to_string(i) + ".dff", 2048});
    }
    s.Archives.push_back(a);
    s.Created.push_back("ein/sehr/langer/pfad/" + std::string(300, 'x') + "/ende.txt");
    PlanStep step;
    step.Name = "Viel";
    step.Number = 1;
    r.Steps.emplace_back(step, s);
    return r;
}

TEST(PreviewWindow, FitsTheScreenAndElidesLongPathsInTheMiddle) {
    ui::PreviewWindow w(LongReport(2000), GamePaths(), ui::PreviewWindow::Use::kBeforeInstall);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Size and position are checked before show(), so the window has to fit itself to the screen
    // while it is being constructed.
    EXPECT_LE(w.height(), area.height());
    EXPECT_LE(w.width(), area.width());
    EXPECT_TRUE(area.contains(w.geometry())) << w.geometry().x() << "," << w.geometry().y();
    w.show();
    // Lets pending layout and resize events run before the scroll range and the elided text are
    // read, since both depend on the final size.
    QCoreApplication::processEvents();
    ui::PreviewList* list = w.List();
    // Far more rows than fit: the list scrolls.
    EXPECT_GT(list->verticalScrollBar()->maximum(), 1000);
    const std::vector<PreviewRow>& rows = list->Rows();
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [](const PreviewRow& r) { return r.path.endsWith("ende.txt"); });
    ASSERT_NE(it, rows.end());
    const std::size_t i = static_cast<std::size_t>(it - rows.begin());
    // The elided text has to keep the start of the path and the file name, with the ellipsis
    // character U+2026 between them.
    const QString shown = list->ShownPath(i);
    EXPECT_TRUE(shown.startsWith("ein/sehr")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("ende.txt")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(it->tooltip,
              QString::fromStdString(std::string(kGame) + "/" + it->path.toStdString()));
    // The tooltip of the row under the pointer is the whole path.
    list->verticalScrollBar()->setValue(static_cast<int>(i));
    // The row was scrolled to the top first, so a point half a row down lies in it. A scroll bar
    // clamps its value to the maximum, so this needs a row that is not on the last page.
    EXPECT_EQ(list->ToolTipAt(QPoint(20, list->RowHeight() / 2)), it->tooltip);
}

TEST(PreviewWindow, EnterAndEscapeCancelWhereverTheFocusIs) {
    // Three keys times three focus targets make nine cases. Each gets a window of its own, because
    // the key closes it.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        for (int focus = 0; focus < 3; ++focus) {
            ui::PreviewWindow w(Findings(), GamePaths(), ui::PreviewWindow::Use::kBeforeInstall);
            w.show();
            // The casts give the nested conditional one common pointer type, as the list and the
            // buttons are different classes.
            QWidget* target = focus == 0   ? static_cast<QWidget*>(w.CancelButton())
                              : focus == 1 ? static_cast<QWidget*>(w.InstallButton())
                                           : static_cast<QWidget*>(w.List());
            target->setFocus();
            QTest::keyClick(target, key);
            EXPECT_EQ(w.result(), QDialog::Rejected) << key << " " << focus;
            // A QDialog reports Rejected before it is closed as well, as that is its initial
            // result. It is the visibility that proves the key closed the window.
            EXPECT_FALSE(w.isVisible()) << key << " " << focus;
        }
    }
}

TEST(PreviewWindow, ButtonsSayWhatTheyDo) {
    ui::PreviewWindow before(Findings(), GamePaths(), ui::PreviewWindow::Use::kBeforeInstall);
    EXPECT_EQ(before.InstallButton()->Caption(), "Trotzdem installieren");
    EXPECT_EQ(before.CancelButton()->Caption(), "Abbrechen");
    // Checked before show(): the cancel button has the initial focus, so a stray key press does
    // not start an installation.
    EXPECT_EQ(before.focusWidget(), before.CancelButton());
    before.show();
    QTest::mouseClick(before.InstallButton(), Qt::LeftButton);
    EXPECT_EQ(before.result(), QDialog::Accepted);

    // The same report as above, so the different captions come from the use alone and not from the
    // findings.
    ui::PreviewWindow onDemand(Findings(), GamePaths(), ui::PreviewWindow::Use::kOnDemand);
    EXPECT_EQ(onDemand.InstallButton()->Caption(), "Installieren");
    EXPECT_EQ(onDemand.CancelButton()->Caption(), QString::fromUtf8("Schließen"));
}

}  // namespace
}  // namespace skav::test
