// Install runs through the Install command, and undo in the window.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>
#include <QTreeWidget>
#include <algorithm>

#include "core/modpack/install_run.h"
#include "core/script/script_env.h"
#include "core/undo/undo_journal.h"
#include "core/undo/undo_run.h"
#include "support/qt_wait.h"
#include "ui/controls/flat_button.h"
#include "ui/controls/progress_bar.h"
#include "ui/forms/history_window.h"
#include "ui/main/panel_slider.h"
#include "ui/main/panels.h"
#include "ui/main/window_dialogs.h"
#include "window_fixture.h"

namespace fs = std::filesystem;

namespace skav::test {
namespace {

using ui::BoxIcon;

using InstallTest = WindowTest;

// Install() returns only once the run is over, so its results are checked right after the call
// without waiting. Only the panel's slide still needs the event loop.
TEST_F(InstallTest, InstallsTheDemoPackWithPanelBarsAndTheFinalBox) {
    Start();
    // Kept as it was before the run; the later inequality is the proof that a mod really wrote to
    // the game.
    const std::string handling = ReadFile(game / "data/handling.cfg");
    ui::InstallPanel* p = W().Panel()->picInstallProgrress();
    W().Install();
    EXPECT_FALSE(W().Installing());
    // The overall bar ran over all six mods, the status reached the end.
    EXPECT_EQ(p->pBarFortschritt->Max(), 6);
    EXPECT_EQ(p->pBarFortschritt->Value(), 6);
    EXPECT_GT(p->pBarFortschrittMod->Max(), 0);
    EXPECT_EQ(W().Panel()->Front(), p);
    EXPECT_FALSE(p->lblStatus->text().isEmpty());
    EXPECT_NE(p->lblStatus->text(), "#");
    // The completion box, informational for a clean run.
    ASSERT_FALSE(dialogs.boxes.empty());
    // The last box is taken, so the check holds whatever was shown before it. The ASSERT above
    // ends the test first if there is none, as back() must not be called on an empty list.
    const Box& done = dialogs.boxes.back();
    EXPECT_EQ(done.icon, BoxIcon::kInformation);
    EXPECT_EQ(done.text, "Installation der Modifikationen abgeschlossen.");
    // The game changed; the readme mod asked the desktop to open its document.
    EXPECT_NE(ReadFile(game / "data/handling.cfg"), handling);
    EXPECT_TRUE(fs::exists(game / "readme/demo_liesmich.txt"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("demo_liesmich.txt"), std::string::npos);
    // The run was journalled and completed.
    const auto runs = undo::ListRuns(game);
    // Ends the test on a wrong count, since runs[0] is read next.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].Complete);
    // The panel went up and comes down again, enabling the window.
    EXPECT_TRUE(W().Slider()->tmrPanelDown().Enabled() || W().Panel()->isHidden());
    // The slide is driven by a timer, so its end has to be waited for before the button and the
    // resting place are checked.
    ASSERT_TRUE(WaitPanelDown());
    EXPECT_TRUE(W().Strip()->cmdInstall->isEnabled());
    // The waiting place lies 16 below the window's lower edge: in a window 600 high the panel
    // rests at 616.
    EXPECT_EQ(W().Panel()->y(), W().height() + 16);
}

TEST_F(InstallTest, FailedModsAreSummedUpWithAWarning) {
    Start();
    // The script is replaced after Start(), because the pack is filled by the start. The copy
    // names a source that does not exist, so this one mod fails.
    W().Pack().Mods[1].InstallScript = "Copy {\r\nnirgendwo\r\nfehlt.dat\r\n}";
    // The missing source is already a finding of the plan, so the preview asks before the run. The
    // answer must be queued before Install(), which does not return until the preview is closed.
    dialogs.answers.push_back(true);  // install anyway
    W().Install();
    ASSERT_FALSE(dialogs.boxes.empty());
    const Box& done = dialogs.boxes.back();
    EXPECT_EQ(done.icon, BoxIcon::kWarning);
    // Only the beginning is compared: the count, then the failed mod's name on its own line. What
    // follows the name is the mod's own error text and is left open.
    EXPECT_TRUE(
        done.text.startsWith("Installation abgeschlossen, aber bei 1 Mod(s) traten Fehler auf:\n"
                             "Trelvo Transporter: "))
        << done.text.toStdString();
}

// The summary names files as the user knows them, not by their Wine paths,
// and the box may wrap such a path only after a separator.
TEST_F(InstallTest, FailureSummaryShowsNativePathsThatWrapAtSeparators) {
    Start();
    const fs::path outside = dir / "anderswo/datei.txt";
    // The content is the witness: the Delete below has to fail and leave this file as it is.
    WriteFile(outside, "bleibt");
    std::string wine = "Z:" + outside.string();
    // Wine shows the root folder as drive Z:, so /tmp/x/anderswo/datei.txt becomes
    // Z:\tmp\x\anderswo\datei.txt in the script.
    std::replace(wine.begin(), wine.end(), '/', '\\');
    W().Pack().Mods[1].InstallScript = "Delete {\r\n" + wine + "\r\n}";
    dialogs.answers.push_back(true);  // install anyway
    W().Install();
    ASSERT_FALSE(dialogs.boxes.empty());
    const QString text = dialogs.boxes.back().text;
    // The path must appear unbroken here, so the text handed to the box holds no invisible break
    // characters yet; BreakablePathText() is applied separately below.
    EXPECT_TRUE(text.contains(QString::fromStdString(outside.string()))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Z:\\"))) << text.toStdString();
    EXPECT_EQ(ReadFile(outside), "bleibt");

    // Laid out narrow, every wrapped line ends after a separator or a space,
    // and no line ends at a drive's colon.
    const QFont font = QApplication::font();
    // The summary no longer has any drive path, so a second sample with the Wine form covers
    // backslashes and the colon after the drive letter.
    const QString samples[] = {text, QString::fromStdString("Fehler: " + wine)};
    for (const QString& sample : samples) {
        const QString shown = ui::BreakablePathText(sample);
        QTextLayout layout(shown, font);
        layout.beginLayout();
        std::vector<QString> lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the next createLine(), because it decides how much
            // text this line takes and where the next one begins.
            line.setLineWidth(120);
            // Positions count in the converted text, not in the sample: added invisible characters
            // move everything after them.
            lines.push_back(shown.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        // Without this a text that never wrapped would pass the loop below unchecked. Three lines
        // give at least two wrapped ends.
        ASSERT_GT(lines.size(), 2u) << sample.toStdString();
        // The last line is left out, as it ends where the text ends and not at a wrap.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            QString end = lines[i];
            // U+200B allows a break and U+2060 forbids one, and neither is visible. They are
            // removed so that the last character the user can see is the one judged.
            end.remove(QChar(0x200B));
            end.remove(QChar(0x2060));
            ASSERT_FALSE(end.isEmpty());
            const QChar last = end.back();
            // A colon is not among the accepted ends, so a line broken after "Z:" fails here.
            EXPECT_TRUE(last == '/' || last == '\\' || last.isSpace() || last == '\n')
                << "line " << i << ": " << end.toStdString();
        }
    }
}

// The plan runs first; a mod that would stop and two mods changing the same
// line open the preview, whose No installs nothing.
TEST_F(InstallTest, PlanFindingsOpenThePreviewBeforeTheInstall) {
    Start();
    const std::string handling = ReadFile(game / "data/handling.cfg");
    // The source is missing, which is what sets Stopped in the report. It adds no conflict of its
    // own, as the count of one below shows.
    W().Pack().Mods[1].InstallScript = "Copy {\r\nnirgendwo\r\nfehlt.dat\r\n}";
    const std::string file = WindowsTextOf(game / "readme/a.txt", std::nullopt);
    WriteFile(game / "readme/a.txt", "eins\r\n");
    W().Pack().Mods[2].InstallScript = "ReplaceLine {\r\n" + file + "\r\neins\r\nzwei\r\n}";
    // "zwei" is in the file only after the mod before has turned "eins" into it. The plan
    // therefore has to carry each mod's result on to the next to find this conflict, while the
    // file on disk still says "eins".
    W().Pack().Mods[3].InstallScript = "ReplaceLine {\r\n" + file + "\r\nzwei\r\ndrei\r\n}";
    // No answer is queued, and the preview then counts as refused.
    W().Install();
    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_EQ(dialogs.previews.size(), 1u);
    const PreviewShown& shown = dialogs.previews[0];
    EXPECT_EQ(shown.use, ui::PreviewUse::kBeforeInstall);
    EXPECT_TRUE(shown.report.Stopped);
    ASSERT_EQ(shown.report.Conflicts.size(), 1u);
    EXPECT_EQ(shown.report.Conflicts[0].Kind, "line");
    EXPECT_EQ(shown.report.Conflicts[0].File, "readme/a.txt");
    EXPECT_EQ(shown.report.Conflicts[0].Item, "zwei");
    EXPECT_EQ(ReadFile(game / "data/handling.cfg"), handling);
    EXPECT_EQ(ReadFile(game / "readme/a.txt"), "eins\r\n");
    // A refused preview ends before the journal is opened, so there is no empty run in the
    // history.
    EXPECT_TRUE(undo::ListRuns(game).empty());
    EXPECT_FALSE(W().Installing());
    ASSERT_TRUE(WaitPanelDown());
}

// A plan without findings opens no preview: the install starts at once.
TEST_F(InstallTest, APlanWithoutFindingsInstallsAtOnce) {
    Start();
    W().Install();
    EXPECT_TRUE(dialogs.previews.empty());
    EXPECT_EQ(undo::ListRuns(game).size(), 1u);
}

// "Vorschau ..." on the settings panel shows the plan even without findings;
// "Schließen" keeps the panel and the game, "Installieren" installs.
TEST_F(InstallTest, PreviewOnDemandFromTheSettingsPanel) {
    Start();
    const std::string handling = ReadFile(game / "data/handling.cfg");
    W().Options();
    // The panel has to be up first, so that the checks after the preview can tell whether it
    // stayed in front.
    ASSERT_TRUE(WaitPanelUp());
    EXPECT_EQ(W().Panel()->picSAInstallDir()->cmdPreview->Caption(), "Vorschau ...");
    // Assigned rather than appended, so the queue holds just this answer.
    dialogs.answers = {false};
    W().PreviewOnDemand();
    ASSERT_EQ(dialogs.previews.size(), 1u);
    EXPECT_EQ(dialogs.previews[0].use, ui::PreviewUse::kOnDemand);
    EXPECT_FALSE(dialogs.previews[0].report.Steps.empty());
    EXPECT_EQ(ReadFile(game / "data/handling.cfg"), handling);
    EXPECT_EQ(W().Panel()->Front(), W().Panel()->picSAInstallDir());
    EXPECT_FALSE(W().Panel()->isHidden());
    EXPECT_FALSE(W().Installing());

    dialogs.answers = {true};
    W().PreviewOnDemand();
    EXPECT_NE(ReadFile(game / "data/handling.cfg"), handling);
    // One run after two previews: the one that was closed left no entry in the journal.
    EXPECT_EQ(undo::ListRuns(game).size(), 1u);
    EXPECT_EQ(dialogs.boxes.back().text, "Installation der Modifikationen abgeschlossen.");
}

TEST_F(InstallTest, NoTickedModNeverRaisesThePanel) {
    Start();
    for (ModEntry& m : W().Pack().Mods) {
        m.Selected = false;
    }
    // Taken before the run, since the test is about the panel not moving at all.
    const int y = W().Panel()->y();
    W().Install();
    ASSERT_FALSE(dialogs.boxes.empty());
    EXPECT_EQ(dialogs.boxes.back().text, "Installation der Modifikationen abgeschlossen.");
    // The bar counts unticked mods too and still ends at 6, although nothing was installed.
    EXPECT_EQ(W().Panel()->picInstallProgrress()->pBarFortschritt->Value(), 6);
    // The hidden panel stays where it waits.
    EXPECT_FALSE(W().Slider()->tmrPanelDown().Enabled());
    EXPECT_TRUE(W().Panel()->isHidden());
    EXPECT_EQ(W().Panel()->y(), y);
}

TEST_F(InstallTest, AnEmptyFolderBoxOpensTheSettingsPanelInstead) {
    Start();
    W().Panel()->picSAInstallDir()->txtSAInstallDir->clear();
    W().Install();
    EXPECT_FALSE(W().Installing());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(W().Panel()->Front(), W().Panel()->picSAInstallDir());
    // Only the start of the slide is checked here, not its end.
    EXPECT_TRUE(W().Slider()->tmrPanelUp().Enabled());
}

TEST_F(InstallTest, AnInterruptedRunIsUndoneAtStartWhenAskedTo) {
    const std::string before = ReadFile(game / "data/gta.dat");
    {
        // A run that wrote a file and never finished.
        undo::UndoJournal journal(game, {"SKAV-Demo-Modpack", {"Neue Orte"}});
        // Must come before the write, so that the journal can keep the old content. Leaving the
        // block then drops the journal without completing it, which is what an interrupted run
        // looks like on disk.
        journal.BeforeWriteFile(game / "data/gta.dat");
        WriteFile(game / "data/gta.dat", "kaputt");
    }
    // Queued before Start(), because the question comes up as part of the start.
    dialogs.answers = {true};
    Start();
    // Two boxes are awaited, the question and the report of the undo; the file is compared only
    // after the second.
    ASSERT_TRUE(WaitUntil([this] { return dialogs.boxes.size() >= 2; }));
    EXPECT_TRUE(dialogs.boxes[0].question);
    EXPECT_EQ(dialogs.boxes[0].text,
              QString::fromUtf8("Die letzte Installation wurde nicht abgeschlossen. "
                                "Änderungen rückgängig machen?"));
    EXPECT_EQ(dialogs.boxes[1].text,
              QString::fromUtf8("Die Installation wurde rückgängig gemacht."));
    EXPECT_EQ(ReadFile(game / "data/gta.dat"), before);
    EXPECT_FALSE(undo::FindInterruptedRun(game).has_value());
    EXPECT_TRUE(WaitPanelDown());
}

TEST_F(InstallTest, NoToTheStartQuestionKeepsTheRun) {
    {
        undo::UndoJournal journal(game, {"SKAV-Demo-Modpack", {}});
        journal.BeforeWriteFile(game / "data/gta.dat");
        WriteFile(game / "data/gta.dat", "behalten");
    }
    dialogs.answers = {false};
    Start();
    ASSERT_TRUE(WaitUntil([this] { return !dialogs.boxes.empty(); }));
    // Gives a second box the chance to appear before the boxes are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(ReadFile(game / "data/gta.dat"), "behalten");
    // A No is final: the file keeps its new content, yet the run no longer counts as interrupted.
    EXPECT_FALSE(undo::FindInterruptedRun(game).has_value());
}

TEST_F(InstallTest, UndoButtonTakesTheLastRunBackAfterConfirmation) {
    Start();
    const std::string handling = ReadFile(game / "data/handling.cfg");
    W().Install();
    ASSERT_TRUE(WaitPanelDown());
    ASSERT_NE(ReadFile(game / "data/handling.cfg"), handling);
    // Drops the box of the install, so the count below covers the undo question alone.
    dialogs.boxes.clear();
    W().Options();
    ASSERT_TRUE(WaitPanelUp());
    dialogs.answers = {false};
    W().UndoLast();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // No is the default button, so pressing Enter by reflex keeps the installation.
    EXPECT_FALSE(dialogs.boxes[0].defaultYes);
    EXPECT_TRUE(dialogs.boxes[0].text.contains("SKAV-Demo-Modpack"));
    // The date in German form: "vom 19.12.2026 03:00".
    EXPECT_TRUE(QRegularExpression(
                    QString::fromUtf8("vom \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d rückgängig"))
                    .match(dialogs.boxes[0].text)
                    .hasMatch())
        << dialogs.boxes[0].text.toStdString();
    EXPECT_NE(ReadFile(game / "data/handling.cfg"), handling);

    dialogs.answers = {true};
    W().UndoLast();
    EXPECT_EQ(ReadFile(game / "data/handling.cfg"), handling);
    EXPECT_EQ(dialogs.boxes.back().text,
              QString::fromUtf8("Die Installation wurde rückgängig gemacht."));
    // The settings panel is back in front and stays up.
    EXPECT_EQ(W().Panel()->Front(), W().Panel()->picSAInstallDir());
    EXPECT_FALSE(W().Panel()->isHidden());

    // The first Ok after it slides the panel down, and it stays down.
    W().OkClicked();
    ASSERT_TRUE(WaitPanelDown());
    // Leaves time for a slide that was wrongly started again to show itself.
    QTest::qWait(100);
    EXPECT_TRUE(W().Panel()->isHidden());
    EXPECT_FALSE(W().Slider()->tmrPanelUp().Running());
    EXPECT_EQ(W().Panel()->y(), W().height() + 16);
}

// "Verlauf ..." opens the history of the game folder over the window; an undo
// there counts as a run of the window.
TEST_F(InstallTest, HistoryButtonOpensTheHistoryOfTheGameFolder) {
    Start();
    W().Install();
    ASSERT_TRUE(WaitPanelDown());
    W().Options();
    ASSERT_TRUE(WaitPanelUp());
    auto* button = W().Panel()->picSAInstallDir()->findChild<ui::FlatButton*>("cmdHistory");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Caption(), "Verlauf ...");
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    ui::HistoryWindow* history = W().History();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    ASSERT_EQ(history->RunList()->topLevelItemCount(), 1);
    EXPECT_EQ(history->RunList()->topLevelItem(0)->text(1), "SKAV-Demo-Modpack");
    // Read after the install, unlike in the tests above, so the later difference means that the
    // undo changed the file.
    const std::string handling = ReadFile(game / "data/handling.cfg");
    bool installingDuringUndo = false;
    const auto guard = history->Guard;
    // The window's own guard is wrapped, not replaced: it still runs the step, and Installing() is
    // sampled inside it, just before the undo begins. Afterwards the flag has to be down again.
    history->Guard = [&](const std::function<void()>& step) {
        guard([&] {
            installingDuringUndo = W().Installing();
            step();
        });
    };
    dialogs.answers = {true};
    history->UndoSelected();
    EXPECT_TRUE(installingDuringUndo);
    EXPECT_FALSE(W().Installing());
    EXPECT_NE(ReadFile(game / "data/handling.cfg"), handling);
    EXPECT_EQ(history->RunList()->topLevelItem(0)->text(3),
              QString::fromUtf8("rückgängig gemacht"));
    QTest::mouseClick(history->CloseButton(), Qt::LeftButton, {}, QPoint(5, 5));
    // Closing only schedules the deletion, and these events have to be sent by hand outside a
    // running event loop. The history pointer must not be used after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(W().History(), nullptr);
}

}  // namespace
}  // namespace skav::test
